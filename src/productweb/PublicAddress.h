#pragma once
// The computer's public address from an IP-echo service; also the client's test that the
// Internet can be reached (empty: no connection).
#include <QString>

namespace parloo {

QString LookUpPublicAddress();

}  // namespace parloo
