#include "ui/main/BuddyTree.h"

#include "session/Scraping.h"
#include "session/Session.h"
#include "settings/Options.h"
#include "ui/main/MainServices.h"
#include "ui/common/WindowLook.h"
#include "ui/common/UiText.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <mutex>
#include <vector>

namespace parloo {

namespace {

const QColor kSilver(192, 192, 192);

QString onlinePrefix() { return UiText("OnlineCaption") + QStringLiteral(" ("); }
QString offlinePrefix() { return UiText("OfflineCaption") + QStringLiteral(" ("); }

QIcon drawImage(int i)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (i) {
    case 0:
    case 1: {
        const QColor c = i == 0 ? QColor(40, 170, 50) : QColor(210, 40, 40);
        p.setBrush(c.darker(130));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setBrush(c);
        p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawEllipse(QRectF(4, 3.5, 3, 2.5));
        break;
    }
    case 3: {
        QPainterPath t;
        t.moveTo(2, 4);
        t.lineTo(10, 4);
        t.lineTo(6, 9);
        t.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(t);
        break;
    }
    default: {  // 2 black, 4 grey: pointing right
        QPainterPath t;
        t.moveTo(4, 2);
        t.lineTo(9, 6);
        t.lineTo(4, 10);
        t.closeSubpath();
        p.setBrush(i == 4 ? QColor(150, 150, 150) : QColor(Qt::black));
        p.drawPath(t);
        break;
    }
    }
    return QIcon(pm);
}

}  // namespace

void BuddyTreeDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QModelIndex parent = index.parent();
    const QString caption = index.data(Qt::DisplayRole).toString();
    const QString parentCaption =
        parent.isValid() ? parent.data(Qt::DisplayRole).toString() : QString();
    QColor colour;
    if (parent.isValid() && parentCaption.startsWith(onlinePrefix())) {
        colour = option->palette.color(QPalette::WindowText);
        option->font.setBold(true);
    } else if (parent.isValid() && parentCaption.startsWith(offlinePrefix())) {
        colour = option->palette.color(QPalette::WindowText);
        option->font.setItalic(true);
    } else if (caption.startsWith(offlinePrefix())) {
        if (Options.HideOffline) {
            colour = kSilver;
            option->font.setItalic(true);
        } else {
            colour = kSkyBlue.darker(150);
            option->font.setBold(true);
        }
    } else if (!parent.isValid() && caption.startsWith(UiText("OnlineCaption"))) {
        colour = kSkyBlue.darker(150);
        option->font.setBold(true);
    }
    // Selected items keep the highlight-text colour the style gives them.
    if (colour.isValid())
        option->palette.setColor(QPalette::Text, colour);
}

BuddyTree::BuddyTree(QTreeWidget *tree, ConversationView &conversations, Alerts &alerts,
                     BuddyLookup &lookup, QObject *parent)
    : QObject(parent),
      m_tree(tree),
      m_conversations(conversations),
      m_alerts(alerts),
      m_lookup(lookup)
{
    for (int i = 0; i < 5; ++i)
        m_images[i] = drawImage(i);
    m_tree->setItemDelegate(new BuddyTreeDelegate(m_tree));
    m_tree->setSortingEnabled(false);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &BuddyTree::OnExpanded);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, &BuddyTree::OnCollapsed);
}

QString BuddyTree::NodeId(const QTreeWidgetItem *node)
{
    return node ? node->data(0, IdRole).toString() : QString();
}

int BuddyTree::NodeImage(const QTreeWidgetItem *node)
{
    return node ? node->data(0, ImageRole).toInt() : -1;
}

void BuddyTree::SetNodeImage(QTreeWidgetItem *node, int image) const
{
    if (!node || image < 0 || image > 4)
        return;
    node->setData(0, ImageRole, image);
    node->setIcon(0, m_images[image]);
}

bool BuddyTree::isGroupNode(const QTreeWidgetItem *node)
{
    return node && node->data(0, GroupRole).toBool();
}

QTreeWidgetItem *BuddyTree::addNode(QTreeWidgetItem *parent, const QString &caption,
                                    const QString &id, int image, bool group)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, caption);
    if (!id.isNull())
        node->setData(0, IdRole, id);
    if (group)
        node->setData(0, GroupRole, true);
    SetNodeImage(node, image);
    if (parent)
        parent->addChild(node);
    else
        m_tree->addTopLevelItem(node);
    return node;
}

QTreeWidgetItem *BuddyTree::onlineGroup() const { return FindTopGroup(UiText("OnlineCaption")); }

QTreeWidgetItem *BuddyTree::offlineGroup() const { return FindTopGroup(UiText("OfflineCaption")); }

QTreeWidgetItem *BuddyTree::FindTopGroup(const QString &caption) const
{
    for (int i = 0; i < 2 && i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = m_tree->topLevelItem(i);
        if (top->text(0).contains(caption))
            return top;
    }
    return nullptr;
}

QTreeWidgetItem *BuddyTree::FindBuddyNode(QTreeWidgetItem *parent, const QString &id) const
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
        for (int j = 0; j < child->childCount(); ++j)
            if (NodeId(child->child(j)) == id)
                return child->child(j);
        if (NodeId(child) == id)
            return child;
    }
    return nullptr;
}

QTreeWidgetItem *BuddyTree::FindNodeByCaption(QTreeWidgetItem *parent, const QString &caption) const
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
        for (int j = 0; j < child->childCount(); ++j)
            if (child->child(j)->text(0) == caption)
                return child->child(j);
        if (child->text(0) == caption)
            return child;
    }
    return nullptr;
}

BuddyNodeKind BuddyTree::ClassifyBuddyNode(QTreeWidgetItem *node) const
{
    if (!node)
        return BuddyNodeKind::None;
    QTreeWidgetItem *parent = node->parent();
    if (!parent)
        return node->text(0).startsWith(offlinePrefix()) ? BuddyNodeKind::OfflineGroup
                                                         : BuddyNodeKind::OnlineGroup;
    if (parent->text(0).startsWith(offlinePrefix()))
        return BuddyNodeKind::OfflineBuddy;
    if (!parent->parent() && parent->text(0).startsWith(onlinePrefix())) {
        // A buddy placed straight under Online in group mode (its list had no group) stays a buddy.
        if (!Options.GroupsShown || !isGroupNode(node))
            return BuddyNodeKind::OnlineBuddy;
        return NodeId(node) == QLatin1String("-1") ? BuddyNodeKind::CatchAllGroup
                                                   : BuddyNodeKind::FriendListGroup;
    }
    return BuddyNodeKind::OnlineBuddy;
}

void BuddyTree::ensureGroups(QTreeWidgetItem *&online, QTreeWidgetItem *&offline)
{
    online = onlineGroup();
    offline = offlineGroup();
    if (m_tree->topLevelItemCount() == 0) {
        online = addNode(nullptr, UiText("OnlineCaption"), QString(), 2);
        offline = addNode(nullptr, UiText("OfflineCaption"), QString(), 2);
    }
}

QTreeWidgetItem *BuddyTree::targetFor(QTreeWidgetItem *online, const QString &listId) const
{
    if (!online || !Options.GroupsShown)
        return online;
    const QString list = listId.isEmpty() ? QStringLiteral("-1") : listId;
    // A list without a group node, or no catch-all group: catch-all, else Online itself.
    for (const QString &id : {list, QStringLiteral("-1")}) {
        for (int i = 0; i < online->childCount(); ++i) {
            QTreeWidgetItem *g = online->child(i);
            if (isGroupNode(g) && NodeId(g) == id)
                return g;
        }
    }
    return online;
}

void BuddyTree::moveNode(QTreeWidgetItem *node, QTreeWidgetItem *newParent, int image)
{
    if (!node || !newParent)
        return;
    if (QTreeWidgetItem *old = node->parent())
        old->removeChild(node);
    node->setSelected(false);
    newParent->addChild(node);
    SetNodeImage(node, image);
}

void BuddyTree::presenceSound()
{
    if (Options.IsSoundSignin && !Options.SoundSignin.isEmpty() &&
        QFile::exists(Options.SoundSignin))
        m_alerts.PlaySoundFile(Options.SoundSignin);
}

void BuddyTree::presencePopup(const QString &caption, const QString &id, bool online)
{
    if (!Options.TurnOffNotify)
        m_alerts.ShowPresencePopup(caption, id, online);
}

void BuddyTree::expandAll(QTreeWidgetItem *node)
{
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->childCount() > 0)
            expandAll(node->child(i));
}

void BuddyTree::BuildBuddyTree(const QStringList &buddyList)
{
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem *online = addNode(nullptr, UiText("OnlineCaption"), QString(), 2);
    QTreeWidgetItem *offline = addNode(nullptr, UiText("OfflineCaption"), QString(), 2);
    QHash<QString, QTreeWidgetItem *> groups;
    QTreeWidgetItem *catchAll = nullptr;
    BuddyLine l;
    for (const QString &line : buddyList) {
        if (!ParseBuddyLine(line, l))
            continue;
        if (l.kind == QLatin1Char('G')) {
            if (!Options.GroupsShown)
                continue;
            QTreeWidgetItem *g = addNode(online, UnescapeUnicode(l.name), l.id, 2, true);
            if (!groups.contains(l.id))
                groups.insert(l.id, g);
            if (l.id == QLatin1String("-1") && !catchAll)
                catchAll = g;
        } else if (l.kind == QLatin1Char('O')) {
            QTreeWidgetItem *parent = online;
            if (Options.GroupsShown) {
                const QString list = l.listId.isEmpty() ? QStringLiteral("-1") : l.listId;
                parent = groups.value(list, catchAll ? catchAll : online);
            }
            addNode(parent, UnescapeUnicode(l.name), l.id, 0);
        } else {
            addNode(offline, UnescapeUnicode(l.name), l.id, 1);
        }
    }
    int n = 0;
    for (int i = 0; i < online->childCount(); ++i) {
        QTreeWidgetItem *c = online->child(i);
        n += Options.GroupsShown && isGroupNode(c) ? c->childCount() : 1;
    }
    offline->setText(0,
                     UiText("OfflineCaption") + QStringLiteral(" (%1)").arg(offline->childCount()));
    online->setText(0, UiText("OnlineCaption") + QStringLiteral(" (%1)").arg(n));
    expandAll(offline);
    expandAll(online);
    m_tree->clearSelection();
    m_tree->setCurrentItem(online);
    online->setSelected(true);
    m_tree->scrollToTop();
    m_tree->setUpdatesEnabled(updates);
}

QHash<QString, qint64> BuddyTree::signOnStamps() const
{
    QHash<QString, qint64> stamps;
    std::lock_guard lock(Session.DataLock);
    stamps.reserve(Session.SignOnTimes.size());
    for (const QString &line : Session.SignOnTimes) {
        const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // A name may hold colons: every prefix ending at a colon names a possible caption; the
        // stamp is what follows the last colon.
        bool ok = false;
        const qint64 stamp = line.mid(colon + 1).toLongLong(&ok);
        const QString name = line.left(colon);
        if (!stamps.contains(name))
            stamps.insert(name, ok ? stamp : -1);
    }
    return stamps;
}

bool BuddyTree::lessThan(QTreeWidgetItem *a, QTreeWidgetItem *b,
                         const QHash<QString, qint64> &stamps) const
{
    if (Options.SortList)
        return a->text(0) < b->text(0);
    return stamps.value(a->text(0), -1) > stamps.value(b->text(0), -1);
}

void BuddyTree::sortChildren(QTreeWidgetItem *node, const QHash<QString, qint64> &stamps)
{
    if (!node || node->childCount() < 2)
        return;
    // Each child's key is read once: looking captions up for every comparison made the
    // sort the largest part of an update with thousands of friends. Same order as lessThan.
    struct Keyed {
        QString caption;
        qint64 stamp;
        QTreeWidgetItem *item;
    };
    const bool byName = Options.SortList;
    QList<QTreeWidgetItem *> children = node->takeChildren();
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(children.size()));
    for (QTreeWidgetItem *c : children) {
        QString caption = c->text(0);
        const qint64 stamp = byName ? 0 : stamps.value(caption, -1);
        keyed.push_back({std::move(caption), stamp, c});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [byName](const Keyed &a, const Keyed &b) {
        return byName ? a.caption < b.caption : a.stamp > b.stamp;
    });
    for (qsizetype i = 0; i < children.size(); ++i)
        children[i] = keyed[size_t(i)].item;
    node->addChildren(children);
    for (QTreeWidgetItem *c : children)
        if (c->childCount() > 0 && c->data(0, ImageRole).toInt() == 3)
            c->setExpanded(true);
}

void BuddyTree::RefreshGroups()
{
    QTreeWidgetItem *online = onlineGroup();
    QTreeWidgetItem *offline = offlineGroup();
    if (!online || !offline)
        return;
    offline->setText(0,
                     UiText("OfflineCaption") + QStringLiteral(" (%1)").arg(offline->childCount()));
    int n = 0;
    for (int i = 0; i < online->childCount(); ++i) {
        QTreeWidgetItem *c = online->child(i);
        n += Options.GroupsShown && isGroupNode(c) ? c->childCount() : 1;
    }
    online->setText(0, UiText("OnlineCaption") + QStringLiteral(" (%1)").arg(n));
    const QHash<QString, qint64> stamps =
        Options.SortList ? QHash<QString, qint64>() : signOnStamps();
    if (Options.GroupsShown) {
        for (int i = 0; i < online->childCount(); ++i)
            if (isGroupNode(online->child(i)))
                sortChildren(online->child(i), stamps);
    } else {
        sortChildren(online, stamps);
    }
    sortChildren(offline, stamps);
}

void BuddyTree::UpdateBuddyTree(QStringList &buddyList)
{
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem *online = nullptr;
    QTreeWidgetItem *offline = nullptr;
    ensureGroups(online, offline);
    QTreeWidgetItem *selected = m_tree->currentItem();
    const QString selectedCaption =
        selected && selected->isSelected() ? selected->text(0) : QString();

    if (Options.GroupsShown) {
        while (!buddyList.isEmpty() && buddyList.first().startsWith(QLatin1Char('G'))) {
            const QString line = buddyList.takeFirst();
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString id = line.mid(1, colon - 1);
            const QString name = UnescapeUnicode(line.mid(colon + 1));
            QTreeWidgetItem *g = nullptr;
            for (int i = 0; i < online->childCount() && !g; ++i)
                if (isGroupNode(online->child(i)) && NodeId(online->child(i)) == id)
                    g = online->child(i);
            if (g)
                g->setText(0, name);
            else
                addNode(online, name, id, 2, true);
        }
    }

    // Ids online now (the part before each line's first colon) and the list each names.
    QSet<QString> nowOnline;
    nowOnline.reserve(buddyList.size());
    for (const QString &line : buddyList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            nowOnline.insert(line.left(colon));
    }

    // Gone offline.
    QList<QTreeWidgetItem *> onlineBuddies;
    for (int i = 0; i < online->childCount(); ++i) {
        QTreeWidgetItem *c = online->child(i);
        if (Options.GroupsShown && isGroupNode(c)) {
            for (int j = 0; j < c->childCount(); ++j)
                onlineBuddies.append(c->child(j));
        } else {
            onlineBuddies.append(c);
        }
    }
    for (QTreeWidgetItem *b : onlineBuddies) {
        const QString id = NodeId(b);
        if (nowOnline.contains(id))
            continue;
        m_conversations.SetPagePresence(id, false);
        moveNode(b, offline, 1);
        presenceSound();
        presencePopup(b->text(0), id, false);
    }

    // Come online.
    QHash<QString, QTreeWidgetItem *> offlineById;
    offlineById.reserve(offline->childCount());
    for (int i = 0; i < offline->childCount(); ++i)
        offlineById.insert(NodeId(offline->child(i)), offline->child(i));
    QMultiHash<QString, QTreeWidgetItem *> onlineById;
    auto indexOnline = [&] {
        onlineById.clear();
        for (int i = 0; i < online->childCount(); ++i) {
            QTreeWidgetItem *c = online->child(i);
            if (Options.GroupsShown && isGroupNode(c)) {
                for (int j = 0; j < c->childCount(); ++j)
                    onlineById.insert(NodeId(c->child(j)), c->child(j));
            } else {
                onlineById.insert(NodeId(c), c);
            }
        }
    };
    indexOnline();
    QTreeWidgetItem *catchAll =
        Options.GroupsShown ? targetFor(online, QStringLiteral("-1")) : nullptr;
    if (catchAll == online)
        catchAll = nullptr;
    QString info;
    {
        std::lock_guard lock(Session.DataLock);
        info = Session.BuddyInfo;
    }
    // The group nodes do not change below: targetFor's search, once, as a hash.
    QHash<QString, QTreeWidgetItem *> groupById;
    if (Options.GroupsShown) {
        for (int i = 0; i < online->childCount(); ++i) {
            QTreeWidgetItem *g = online->child(i);
            if (isGroupNode(g) && !groupById.contains(NodeId(g)))
                groupById.insert(NodeId(g), g);
        }
    }
    const auto targetOf = [&](const QString &listId) -> QTreeWidgetItem * {
        if (!Options.GroupsShown)
            return online;
        if (QTreeWidgetItem *g = groupById.value(listId.isEmpty() ? QStringLiteral("-1") : listId))
            return g;
        return groupById.value(QStringLiteral("-1"), online);
    };
    for (const QString &line : buddyList) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString id = line.left(colon);
        const QString listId = line.mid(colon + 1);
        QTreeWidgetItem *target = targetOf(listId);
        if (QTreeWidgetItem *b = offlineById.take(id)) {
            m_lookup.MarkSignOn(b->text(0));
            m_conversations.SetPagePresence(id, true);
            moveNode(b, target, 0);
            onlineById.insert(id, b);
            presenceSound();
            presencePopup(b->text(0), id, true);
            continue;
        }
        bool found = false;
        for (QTreeWidgetItem *n : onlineById.values(id))
            if (n->parent() == target)
                found = true;
        if (found)
            continue;
        const QString name = m_lookup.BuddyNameFromInfo(id, info);
        if (name.isEmpty())
            continue;
        const QString caption = UnescapeUnicode(name);
        m_conversations.SetPagePresence(id, true);
        QTreeWidgetItem *added = addNode(target, caption, id, 0);
        QTreeWidgetItem *inCatchAll = nullptr;
        if (Options.GroupsShown && listId != QLatin1String("-1") && catchAll &&
            target != catchAll) {
            for (QTreeWidgetItem *n : onlineById.values(id))
                if (n->parent() == catchAll)
                    inCatchAll = n;
        }
        onlineById.insert(id, added);
        if (inCatchAll) {
            // Only moved into the buddy's real list: no sound, no pop-up.
            onlineById.remove(id, inCatchAll);
            delete inCatchAll;
        } else {
            presenceSound();
            presencePopup(caption, id, true);
        }
    }

    RefreshGroups();

    m_tree->clearSelection();
    if (selectedCaption.startsWith(UiText("OnlineCaption"))) {
        m_tree->setCurrentItem(online);
    } else if (selectedCaption.startsWith(UiText("OfflineCaption"))) {
        m_tree->setCurrentItem(offline);
    } else if (!selectedCaption.isEmpty()) {
        if (QTreeWidgetItem *n = FindNodeByCaption(online, selectedCaption))
            m_tree->setCurrentItem(n);
    }
    m_tree->setUpdatesEnabled(updates);
}

void BuddyTree::SetBuddyPresence(const QString &id, bool online_)
{
    QTreeWidgetItem *online = nullptr;
    QTreeWidgetItem *offline = nullptr;
    ensureGroups(online, offline);
    if (online_) {
        if (QTreeWidgetItem *b = FindBuddyNode(offline, id)) {
            m_lookup.MarkSignOn(b->text(0));
            m_conversations.SetPagePresence(id, true);
            moveNode(b, targetFor(online, QStringLiteral("-1")), 0);
            presenceSound();
            presencePopup(b->text(0), id, true);
        }
    } else {
        QTreeWidgetItem *b = FindBuddyNode(online, id);
        if (b && !isGroupNode(b)) {
            m_conversations.SetPagePresence(id, false);
            moveNode(b, offline, 1);
            presenceSound();
            presencePopup(b->text(0), id, false);
        }
    }
    RefreshGroups();
}

void BuddyTree::FreeBuddyTreeData()
{
    // Ids are values held by the items themselves: nothing to release before Clear().
}

void BuddyTree::Clear() { m_tree->clear(); }

void BuddyTree::OnExpanded(QTreeWidgetItem *node)
{
    if (Options.HideOffline && node == offlineGroup()) {
        SetNodeImage(node, 4);
        node->setExpanded(false);
        return;
    }
    SetNodeImage(node, 3);
}

void BuddyTree::OnCollapsed(QTreeWidgetItem *node)
{
    SetNodeImage(node, Options.HideOffline && node == offlineGroup() ? 4 : 2);
}

void BuddyTree::ApplyHideOffline()
{
    QTreeWidgetItem *offline = offlineGroup();
    if (!offline)
        return;
    if (Options.HideOffline) {
        offline->setExpanded(false);
        SetNodeImage(offline, 4);
    } else {
        offline->setExpanded(true);
    }
    m_tree->viewport()->update();
}

bool BuddyTree::IsOpenableBuddy(QTreeWidgetItem *node) const
{
    if (!node || !node->parent() || isGroupNode(node))
        return false;
    return node->parent() != offlineGroup();
}

void BuddyTree::OpenConversationFromNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    m_tree->clearSelection();
    m_tree->setCurrentItem(node);
    const QString id = NodeId(node);
    const QString caption = node->text(0);
    const QString status = caption + QLatin1Char(' ') + UiText("msgOnlinenotify");
    if (!m_conversations.OpenConversationPage(id, status))
        return;
    m_conversations.SetPageCaption(id, caption);
    m_conversations.ShowWindow(false);
    m_conversations.ActivatePage(id);
    m_conversations.SetWindowCaption(QStringLiteral("Parloo for Facebook - ") +
                                     m_conversations.ActivePageCaption());
    m_conversations.ShowWindow(true);
}

bool BuddyTree::LinksEnabledFor(QTreeWidgetItem *node) const
{
    if (!node || !node->parent())
        return false;
    if (Options.GroupsShown && NodeImage(node) > 1)
        return false;
    return true;
}

BuddyMenuState BuddyTree::MenuStateFor(QTreeWidgetItem *node) const
{
    BuddyMenuState s;
    const int selected = m_tree->selectedItems().size();
    switch (ClassifyBuddyNode(node)) {
    case BuddyNodeKind::OfflineBuddy:
        s.writeWall = s.sendMail = s.links = true;
        s.showHistory = selected <= 1;
        break;
    case BuddyNodeKind::OnlineBuddy:
        s.writeWall = s.sendMail = s.links = true;
        if (selected <= 1)
            s.sendMessage = s.recommend = s.showHistory = true;
        break;
    case BuddyNodeKind::FriendListGroup:
        s.editGroup = true;
        break;
    default:
        break;
    }
    return s;
}

void BuddyTree::Sendmessage1Click()
{
    const QList<QTreeWidgetItem *> sel = m_tree->selectedItems();
    if (sel.size() == 1 && ClassifyBuddyNode(sel.first()) == BuddyNodeKind::OnlineBuddy)
        OpenConversationFromNode(sel.first());
}

void BuddyTree::ShowChatHistory1Click()
{
    const QList<QTreeWidgetItem *> sel = m_tree->selectedItems();
    if (sel.size() != 1)
        return;
    const BuddyNodeKind kind = ClassifyBuddyNode(sel.first());
    if (kind != BuddyNodeKind::OnlineBuddy && kind != BuddyNodeKind::OfflineBuddy)
        return;
    m_conversations.ShowChatHistory(
        NodeId(sel.first()), FormatText(UiText("msgChatHistoryCaption"), sel.first()->text(0)));
}

}  // namespace parloo
