#pragma once
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace parloo {

// How often a burst may repeat an alert or a status text.
inline constexpr int kAlertIntervalMs = 250;
// How often a burst of messages lays a conversation display out.
inline constexpr int kDisplayIntervalMs = 100;

// Goes out at once after a quiet interval; requests within the interval are merged into one
// that goes out at its end with the last request's value. A burst of messages thus plays a
// sound or flashes a window a few times a second, not once per message.
class Coalescer {
public:
    Coalescer(int intervalMs, std::function<void()> fire);
    void request();
    bool pending() const { return m_timer.isActive(); }

private:
    int m_interval;
    std::function<void()> m_fire;
    QElapsedTimer m_last;
    QTimer m_timer;
};

}  // namespace parloo
