#pragma once
// Signing in through the service's own web login, and signing out.
#include "session/Ids.h"
#include <QString>
#include <functional>

namespace parloo {

// Prepares and starts a sign-in: lets a previous session's workers finish, stores the
// credentials, clears CancelSignIn and StopRequested, starts the sign-in worker. The worker
// ends by posting exactly one notification.
void BeginSignIn(const QString &email, const QString &password);

// The sign-in worker's body (runs on the calling thread).
void SignInWorker();
bool SignInRunning();

// Posts the logout form, clears the lists and releases both clients. Must run when no other
// worker is inside a request (the entry points in Workers.h make sure of it).
void SignOut();

// True once the banner worker was started in this run (by the sign-in or the front-end).
bool MarkBannerWorkerStarted();

// Whether a channel name is a plain host label (letters, digits, '-' and '_').
bool IsHostLabel(const QString &name);

}  // namespace parloo
