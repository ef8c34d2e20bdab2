#pragma once
// Checks that a function runs on the thread it was written for: the interface thread (widgets,
// the dispatcher) or a worker (blocking requests). Active in debug and sanitizer builds; a
// wrong thread aborts there with the function's name.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace parloo {

inline bool OnInterfaceThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

#ifndef NDEBUG
[[noreturn]] inline void WrongThread(const char *function, const char *expected)
{
    std::fprintf(stderr, "%s must run on %s\n", function, expected);
    std::abort();
}
#define PARLOO_ASSERT_UI_THREAD()                                                                  \
    do {                                                                                           \
        if (!::parloo::OnInterfaceThread())                                                        \
            ::parloo::WrongThread(__func__, "the interface thread");                               \
    } while (0)
#define PARLOO_ASSERT_NOT_UI_THREAD()                                                              \
    do {                                                                                           \
        if (::parloo::OnInterfaceThread())                                                         \
            ::parloo::WrongThread(__func__, "a worker thread");                                    \
    } while (0)
#else
#define PARLOO_ASSERT_UI_THREAD() ((void)0)
#define PARLOO_ASSERT_NOT_UI_THREAD() ((void)0)
#endif

}  // namespace parloo
