#pragma once
// Points every outside host of the client at an in-process simulator.
#include "Simulator.h"
#include "session/Endpoints.h"

namespace parloo::testing {

inline TEndpoints EndpointsFor(const sim::Simulator &sim)
{
    TEndpoints e;
    e.WebHost = sim.webHost();
    e.CookieDomain = sim.cookieDomain();
    e.ChannelDomain = sim.channelDomain();
    e.UpdateHost = sim.updateHost();
    e.AnnounceHost = sim.announceHost();
    e.WebSite = sim.webSite();
    e.IpEchoFirst = sim.ipEchoFirst();
    e.IpEchoSecond = sim.ipEchoSecond();
    return e;
}

}  // namespace parloo::testing
