#pragma once
// The splash picture and the program's icon, read and decoded on a thread of their own as soon
// as the application object exists: the decoding (a few milliseconds for the splash) runs
// beside the reading of the settings and the language instead of before the splash can show.
#include <QImage>

#include <future>

namespace parloo {

class StartPictures {
public:
    StartPictures();  // starts reading
    ~StartPictures();  // waits for a reading still under way

    // Each waits for the reading when it is not finished yet; a picture that cannot be read
    // is null.
    QImage splash();
    QImage icon();

private:
    struct Pictures {
        QImage splash;
        QImage icon;
    };
    std::shared_future<Pictures> m_pictures;
};

}  // namespace parloo
