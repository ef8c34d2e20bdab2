// The state every service area reads: the world's accounts, who is signed in and online, what
// the client did, and which of the table's faults applies to a request.
#include "SimulatorImpl.h"

namespace parloo::sim {

// A buddy list or a directory page looks up every friend: with thousands of them a
// search through the accounts for each made the answer take longer than everything the
// client does with it. Ids never change, but the index is made again if accounts come.
Account *Simulator::Impl::account(const QString &id)
{
    if (accountIndexCovers != world.accounts.size()) {
        accountIndex.clear();
        for (qsizetype i = 0; i < world.accounts.size(); ++i)
            if (!accountIndex.contains(world.accounts.at(i).id))  // the first one, as before
                accountIndex.insert(world.accounts.at(i).id, i);
        accountIndexCovers = world.accounts.size();
    }
    const auto it = accountIndex.constFind(id);
    if (it == accountIndex.cend())
        return nullptr;
    return &world.accounts[*it];
}

bool Simulator::Impl::signedIn(const QString &id) const
{
    for (const auto &s : sessions)
        if (s.userId == id)
            return true;
    return false;
}

bool Simulator::Impl::online(const QString &id)
{
    const Account *a = account(id);
    if (!a)
        return false;
    return presence.value(id, a->alwaysOnline || signedIn(id));
}

QString Simulator::Impl::nameOf(const QString &id)
{
    const Account *a = account(id);
    return a ? a->name : QString();
}

void Simulator::Impl::record(Action a)
{
    actionList.append(std::move(a));
    changed.notify_all();
}

bool Simulator::Impl::TakeFaultFor(Fault &f, const Ctx &ctx)
{
    if (f.times == 0)
        return false;
    if (!f.host.isEmpty() && f.host != ctx.role)
        return false;
    if (!f.path.isEmpty() && !ctx.path.startsWith(f.path))
        return false;
    if (f.times > 0)
        --f.times;
    return true;
}

const Fault *Simulator::Impl::takeFault(FaultKind kind, const Ctx &ctx)
{
    for (Fault &f : faults) {
        if (f.kind == kind && TakeFaultFor(f, ctx))
            return &f;
    }
    return nullptr;
}

}  // namespace parloo::sim
