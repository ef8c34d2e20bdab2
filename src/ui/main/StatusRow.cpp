// The status row of the buddy page: a typed status, and the music status that publishes the
// song the media players report as it changes.
#include "settings/Options.h"
#include "ui/common/TaskRunner.h"
#include "ui/common/ThreadCheck.h"
#include "ui/common/UiText.h"
#include "ui/main/TForm1.h"

#include <QGroupBox>
#include <QPainter>
#include <QPainterPath>

namespace parloo {

namespace {
// A treble clef drawn into a 29 x 25 picture in the given colour.
QPixmap clefPicture(const QColor &colour)
{
    QPixmap pm(29, 25);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath clef;
    // The spine, from the curl at the top down to the hook at the foot.
    clef.moveTo(14.0, 20.5);
    clef.cubicTo(14.6, 14.0, 16.0, 7.0, 16.6, 3.0);
    clef.cubicTo(17.0, 0.6, 14.4, 1.2, 13.6, 3.6);
    clef.cubicTo(12.6, 6.4, 14.0, 8.8, 15.2, 10.2);
    // The body: a spiral round the G line.
    clef.cubicTo(18.6, 13.6, 18.4, 18.6, 14.6, 19.2);
    clef.cubicTo(11.0, 19.8, 9.8, 16.6, 11.4, 14.6);
    clef.cubicTo(12.8, 12.8, 16.2, 13.4, 15.6, 16.2);
    p.drawPath(clef);
    QPainterPath foot;
    foot.moveTo(14.0, 20.5);
    foot.cubicTo(13.8, 23.0, 11.4, 23.6, 10.6, 22.0);
    p.drawPath(foot);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(11.2, 21.8), 1.4, 1.4);
    // Two staff lines behind, faint.
    QColor staff = colour;
    staff.setAlpha(90);
    p.setPen(QPen(staff, 1.0));
    p.drawLine(QPointF(4, 8.5), QPointF(25, 8.5));
    p.drawLine(QPointF(4, 16.5), QPointF(25, 16.5));
    return pm;
}

}  // namespace

void TForm1::buildStatusRow()
{
    ImgSoundStatus[0] = clefPicture(QColor(128, 128, 128));
    ImgSoundStatus[1] = clefPicture(QColor(255, 126, 0));
    QFont f = txtStatus->font();
    f.setBold(true);
    f.setPixelSize(13);
    txtStatus->setFont(f);
    QPalette pal = txtStatus->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 128));
    txtStatus->setPalette(pal);
    btnMusicStatus->setIcon(QIcon(ImgSoundStatus[0]));
    btnMusicStatus->setIconSize(QSize(29, 25));
    btnMusicStatus->setFixedSize(33, 29);
    btnMusicStatus->setProperty("tag", 0);
    btnSetStatus->installEventFilter(this);
    btnMusicStatus->installEventFilter(this);
    connect(btnSetStatus, &QPushButton::clicked, this, &TForm1::btnSetStatusClick);
    connect(btnMusicStatus, &QPushButton::clicked, this, &TForm1::btnMusicStatusClick);
    connect(txtStatus, &QLineEdit::returnPressed, this, &TForm1::btnSetStatusClick);
    refreshStatusHints();
}

void TForm1::refreshStatusHints()
{
    btnSetStatus->setToolTip(UiText("msgstatushint"));
    btnMusicStatus->setToolTip(UiText("msgmusicstatushint"));
}

void TForm1::ShowMusicStatus(bool on)
{
    btnMusicStatus->setProperty("tag", on ? 1 : 0);
    btnMusicStatus->setIcon(QIcon(ImgSoundStatus[on ? 1 : 0]));
    if (on)
        tmSoundStatus->start();
    else
        tmSoundStatus->stop();
}

void TForm1::btnSetStatusClick()
{
    PARLOO_ASSERT_UI_THREAD();
    if (!btnSetStatus->isEnabled())
        return;
    const QString text = TrimBlanks(txtStatus->text());
    if (text.isEmpty()) {
        m_s.boxes.inform(QStringLiteral("Parloo for Facebook"), UiText("msgStatusEmpty"));
        return;
    }
    // A typed status always ends the music status.
    Options.IsSoundStatus = false;
    ShowMusicStatus(false);
    startSetStatus(text);
}

void TForm1::btnMusicStatusClick()
{
    PARLOO_ASSERT_UI_THREAD();
    const bool on = btnMusicStatus->property("tag").toInt() == 0;
    Options.IsSoundStatus = on;
    // Switching on publishes nothing at once: the first song goes out at the first tick.
    ShowMusicStatus(on);
    m_s.settings.SaveOptions();
}

void TForm1::tmSoundStatusTimer()
{
    PARLOO_ASSERT_UI_THREAD();
    MusicSources *music = &m_s.music;
    const uint64_t serial = m_serial;
    const QString last = LastSong;
    m_s.tasks.run<TSongSources>(
        this, [music, last] { return music->ReadSongs(last); },
        [this, serial](TSongSources songs) {
            // A sign-out or a typed status in between ends the music status: nothing goes out.
            if (serial != m_serial || !tmSoundStatus->isActive())
                return;
            const QString song = ChooseSong(LastSong, songs);
            if (song.isEmpty())
                return;
            LastSong = song;
            startSetStatus(FormatText(UiText("msgMusicStatus"), song));
        });
}

// TSetstatus: the request on a worker, its result handed to StatusDone on this thread.
void TForm1::startSetStatus(const QString &text)
{
    btnSetStatus->setEnabled(false);
    btnMusicStatus->setEnabled(false);
    txtStatus->setEnabled(false);
    SocialRequests *social = &m_s.social;
    const QString privacy = Options.StatusPrivacy;
    m_s.tasks.run<bool>(
        this, [social, text, privacy] { return social->SetStatus(text, privacy); },
        [this](bool ok) { StatusDone(ok); });
}

void TForm1::StatusDone(bool success)
{
    PARLOO_ASSERT_UI_THREAD();
    txtStatus->setEnabled(true);
    btnSetStatus->setEnabled(true);
    btnMusicStatus->setEnabled(true);
    if (!success)
        m_s.boxes.inform(QStringLiteral("Parloo for Facebook"), UiText("msgSetStatusFail"));
}

}  // namespace parloo
