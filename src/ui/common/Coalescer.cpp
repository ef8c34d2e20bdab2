/*
 * Runs the callback at once when the last firing was at least the interval ago; otherwise it arms
 * one single-shot timer for the rest of the interval, and requests made while the timer is armed
 * are dropped.
 */
#include "ui/common/Coalescer.h"

#include <algorithm>

namespace parloo {

Coalescer::Coalescer(int intervalMs, std::function<void()> fire)
    : m_interval(intervalMs), m_fire(std::move(fire))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_last.restart();
        m_fire();
    });
}

void Coalescer::request()
{
    if (m_timer.isActive())
        return;
    if (!m_last.isValid() || m_last.elapsed() >= m_interval) {
        m_last.restart();
        m_fire();
        return;
    }
    m_timer.start(int(std::max<qint64>(0, m_interval - m_last.elapsed())));
}

}  // namespace parloo
