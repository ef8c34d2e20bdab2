// The parloo-sound module: sound files played through Qt Multimedia.
#include "ui/common/SoundModule.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

namespace parloo {
namespace {

class QtSoundPlayer final : public SoundPlayer {
public:
    // Stops the sound before, if one is still playing.
    void play(const QString &path) override
    {
        // Wave files play through QSoundEffect, which needs no media decoder; others through
        // the media player.
        if (path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
            if (!m_effect)
                m_effect = std::make_unique<QSoundEffect>();
            m_effect->stop();
            m_effect->setSource(QUrl::fromLocalFile(path));
            m_effect->play();
            return;
        }
        if (!m_player) {
            m_output = std::make_unique<QAudioOutput>();
            m_player = std::make_unique<QMediaPlayer>();
            m_player->setAudioOutput(m_output.get());
        }
        m_player->stop();
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->play();
    }

private:
    std::unique_ptr<QSoundEffect> m_effect;
    std::unique_ptr<QAudioOutput> m_output;  // before the player, which ends first
    std::unique_ptr<QMediaPlayer> m_player;
};

}  // namespace
}  // namespace parloo

extern "C" Q_DECL_EXPORT parloo::SoundPlayer *parloo_new_sound_player()
{
    return new parloo::QtSoundPlayer;
}
