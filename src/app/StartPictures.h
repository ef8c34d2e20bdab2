#pragma once
// The splash picture, read and decoded on a thread of its own as soon as the application object
// exists: the decoding runs beside the reading of the settings and the language instead of
// before the splash can show.
#include <QImage>

#include <future>

namespace parloo {

class StartPictures {
public:
    StartPictures();  // starts reading
    ~StartPictures();  // waits for a reading still under way

    // Waits for the reading when it is not finished yet and hands the picture over: the first
    // call gets it, a later one a null picture, as does a picture that cannot be read. (Handed
    // over rather than copied, the picture is not held twice while the splash shows.)
    QImage takeSplash();

private:
    std::future<QImage> m_reading;
};

}  // namespace parloo
