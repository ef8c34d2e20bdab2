#include "app/StartPictures.h"

#include "ui/common/UiText.h"

namespace parloo {

StartPictures::StartPictures()
{
    m_pictures = std::async(std::launch::async, [] {
                     return Pictures{AppPicture(QStringLiteral("splash.bmp")),
                                     AppPicture(QStringLiteral("parloo.png"))};
                 }).share();
}

StartPictures::~StartPictures() { m_pictures.wait(); }

QImage StartPictures::splash() { return m_pictures.get().splash; }
QImage StartPictures::icon() { return m_pictures.get().icon; }

}  // namespace parloo
