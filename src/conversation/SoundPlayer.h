#pragma once
#include <QString>

namespace parloo {

// Plays an alert sound file; the front-end plays it without waiting for it to end, and plays
// nothing when the path names no file.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &path) = 0;
};

}  // namespace parloo
