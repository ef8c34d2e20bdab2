/*
 * Defines the single session object and the three re-entrant session locks.
 */
#include "session/Session.h"

namespace parloo {

TSession Session;
std::recursive_mutex HttpLock;
std::recursive_mutex ConversationLock;
std::recursive_mutex ChatLogLock;

}  // namespace parloo
