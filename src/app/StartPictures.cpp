/*
 * Reads the splash picture on a thread of its own from construction; takeSplash hands it over
 * once, and the destructor waits for any unfinished read.
 */
#include "app/StartPictures.h"

#include "ui/common/UiText.h"

namespace parloo {

StartPictures::StartPictures()
{
    m_reading =
        std::async(std::launch::async, [] { return AppPicture(QStringLiteral("splash.bmp")); });
}

StartPictures::~StartPictures()
{
    if (m_reading.valid())
        m_reading.wait();
}

QImage StartPictures::takeSplash() { return m_reading.valid() ? m_reading.get() : QImage(); }

}  // namespace parloo
