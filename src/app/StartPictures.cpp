#include "app/StartPictures.h"

#include "ui/common/UiText.h"

#include <QThread>

namespace parloo {

StartPictures::StartPictures()
{
    // Qt takes the first thread that asks for its own thread object as the application's main
    // thread: this one asks before the reading thread can, so that the reading may begin before
    // the application object exists.
    QThread::currentThread();
    m_pictures = std::async(std::launch::async, [] {
                     return Pictures{AppPicture(QStringLiteral("splash.png")),
                                     AppPicture(QStringLiteral("parloo.png"))};
                 }).share();
}

StartPictures::~StartPictures() { m_pictures.wait(); }

QImage StartPictures::splash() { return m_pictures.get().splash; }
QImage StartPictures::icon() { return m_pictures.get().icon; }

}  // namespace parloo
