// Presence pop-ups stacking at the bottom right, and the tray menu.
#include "Fakes.h"

#include "platform/DesktopNotifications.h"
#include "ui/common/AlertCenter.h"
#include "ui/common/SoundModule.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace parloo;

// Each pop-up sits 281 px left of the screen's right edge and 60 px above its bottom, plus 32 px
// for each pop-up already shown. PopupStackOffset grows by 32 per pop-up, so three give 96; the
// third (i = 2) sits at height - 124.
TEST(PopupTest, ThreePopupsStackUpwardsAndFreeTheirSpace)
{
    parloo::test::ResetGlobals();
    PopupStack stack;
    std::vector<TNotifyDlg *> dlgs;
    for (int i = 0; i < 3; ++i) {
        auto *d = new TNotifyDlg(stack, QStringLiteral("Buddy %1").arg(i), QString::number(i), true,
                                 QString(), {});
        d->show();
        dlgs.push_back(d);
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dlgs[i]->x(), screen.width() - 281);
        EXPECT_EQ(dlgs[i]->y(), screen.height() - 30 - 30 - i * 32) << i;
    }
    EXPECT_EQ(stack.PopupStackOffset, 96);
    // Closing the middle pop-up frees its 32 px (96 to 64) although the third is still above it.
    // Once all three are closed, the offset is back to 0.
    dlgs[1]->close();
    EXPECT_EQ(stack.PopupStackOffset, 64);
    dlgs[0]->close();
    dlgs[2]->close();
    EXPECT_EQ(stack.PopupStackOffset, 0);
}

TEST(PopupTest, LongNamesAreCut)
{
    // The 26-character name keeps its first 19 characters and gains "...", while the 20-character
    // name below is kept whole. Both are followed by two spaces and the presence words.
    EXPECT_EQ(TNotifyDlg::NoticeText(QStringLiteral("Aaaaaaaaaa Bbbbbbbbbb Cccc"), true),
              QStringLiteral("Aaaaaaaaaa Bbbbbbbb...  is online."));
    EXPECT_EQ(TNotifyDlg::NoticeText(QStringLiteral("Twenty characters ok"), false),
              QStringLiteral("Twenty characters ok  is offline."));
}

TEST(PopupTest, EscapeClosesThePopup)
{
    parloo::test::ResetGlobals();
    PopupStack stack;
    // The open callback does nothing; this test only looks at closing.
    QPointer<TNotifyDlg> dlg = new TNotifyDlg(stack, QStringLiteral("Ann"), QStringLiteral("5"),
                                              true, QString(), [](uint32_t, uint32_t) {});
    dlg->show();
    QTest::keyClick(dlg->SpeedButton1, Qt::Key_Escape);  // from the control that has the focus
    // The wait accepts a pop-up that was deleted as well as one that is only hidden, and either
    // way its space must be back in the stack.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull() || !dlg->isVisible(); }));
    EXPECT_EQ(stack.PopupStackOffset, 0);
    // Frees the pop-up if it was only hidden. A QPointer to a deleted pop-up gives null, and
    // deleting null does nothing.
    delete dlg.data();
}

// A pop-up counts on its alert centre's stack and conversation opener: it goes with the centre
// (at exit, or when a program is made again), never outlives it.
TEST(PopupTest, PopupsGoWithTheirAlertCentre)
{
    struct NoNotifier : DesktopNotifier {
        void Notify(const QString &, const QString &, std::function<void()>) override {}
    } notifier;
    Options = TOption();
    // With desktop notifications off, the centre shows its own TNotifyDlg windows, which the
    // lambda below finds among the top-level widgets.
    Options.DesktopNotify = false;
    auto popups = [] {
        QList<QPointer<TNotifyDlg>> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TNotifyDlg *>(w))
                out.append(d);
        return out;
    };
    // Pop-ups left over from earlier tests are taken out below, so only the two made here are
    // counted.
    const QList<QPointer<TNotifyDlg>> before = popups();
    auto alerts = std::make_unique<AlertCenter>(
        nullptr, [](uint32_t, uint32_t) {}, notifier);
    alerts->ShowPresencePopup(QStringLiteral("Ann"), QStringLiteral("5"), true);
    alerts->ShowPresencePopup(QStringLiteral("Bob"), QStringLiteral("6"), false);
    QList<QPointer<TNotifyDlg>> shown = popups();
    shown.removeIf([&](const QPointer<TNotifyDlg> &d) { return before.contains(d); });
    ASSERT_EQ(shown.size(), 2);
    // One pop-up is closed by hand, so the centre's teardown meets one closed and one open;
    // afterwards both QPointers must be null.
    shown.back()->close();  // one closed by the user first
    alerts.reset();
    for (const QPointer<TNotifyDlg> &d : shown)
        EXPECT_TRUE(d.isNull());
}

TEST(PopupTest, OnlyOnlinePopupsOpenAConversation)
{
    parloo::test::ResetGlobals();
    PopupStack stack;
    std::vector<std::pair<uint32_t, uint32_t>> opened;
    auto open = [&](uint32_t lo, uint32_t hi) { opened.emplace_back(lo, hi); };
    auto *off =
        new TNotifyDlg(stack, QStringLiteral("Ann"), QStringLiteral("5"), false, QString(), open);
    off->show();
    // Clicking an offline pop-up opens nothing; only the online pop-up below reaches the callback.
    off->Label1Click();
    // 4294967301 is 2^32 + 5, so the opener receives the low 32 bits, 5, and the high 32 bits, 1,
    // as checked below.
    auto *on = new TNotifyDlg(stack, QStringLiteral("Big"), QStringLiteral("4294967301"), true,
                              QString(), open);
    on->show();
    on->Label1Click();
    // Events are processed before counting, so an opening posted to the event loop is seen too.
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(5u, 1u));
    // While signing out a click opens nothing.
    Session.StopRequested = true;
    auto *late =
        new TNotifyDlg(stack, QStringLiteral("Cy"), QStringLiteral("7"), true, QString(), open);
    late->show();
    late->Label1Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1u);
    off->close();
}

TEST(TrayTest, MenuHasItsThreeItems)
{
    int shown = 0, signOut = 0, exits = 0;
    TrayIcon tray({[&] { ++shown; }, [&] { ++signOut; }, [&] { ++exits; }});
    const QList<QAction *> items = tray.MainPopupMenu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Show Facebook chat client"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Sign out"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Exit"));
    // Sign out starts disabled. It is enabled here so that triggering it is counted, and it must
    // be disabled again once triggered.
    EXPECT_FALSE(tray.Signout2->isEnabled());
    tray.Signout2->setEnabled(true);
    for (QAction *a : items)
        a->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(signOut, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(tray.Signout2->isEnabled());
    tray.SetTrayIcon(1);
    EXPECT_EQ(tray.image(), 1);
}

TEST(TrayTest, PicturesAreTheInstalledThemeIconsElseTheProgramsOwn)
{
    // Icon theme settings are process-wide, so they are saved here and restored at the end.
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    {
        // No theme holds them: the program's own pictures, which have no name.
        QIcon::setThemeSearchPaths({});
        TrayIcon tray({[] {}, [] {}, [] {}});
        EXPECT_TRUE(tray.picture(0).name().isEmpty());
        // Not null: the tray still has a picture to show without a theme.
        EXPECT_FALSE(tray.picture(0).isNull());
    }
    {
        // The icon tree that is installed into share/icons: the tray shows them by name.
        QIcon::setThemeSearchPaths({QStringLiteral(PARLOO_SOURCE_DIR "/packaging/icons"),
                                    QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        TrayIcon tray({[] {}, [] {}, [] {}});
        EXPECT_EQ(tray.picture(0).name(), QStringLiteral("parloo-signed-out"));
        EXPECT_EQ(tray.picture(1).name(), QStringLiteral("parloo-signed-in"));
        // A non-null 22 px pixmap shows that the named icon resolves to an actual file in the
        // search paths.
        EXPECT_FALSE(tray.picture(1).pixmap(22).isNull());
    }
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

TEST(SoundTest, OnlyAPathNamingAFileIsPlayed)
{
    struct NoNotifier : DesktopNotifier {
        void Notify(const QString &, const QString &, std::function<void()>) override {}
    } notifier;
    QTemporaryDir dir;
    const QString wave = dir.filePath(QStringLiteral("a.wav"));
    // Creates an empty file; an empty file still counts as playable.
    QFile(wave).open(QIODevice::WriteOnly);
    // Rows: an existing file, a missing file, a directory and an empty path. Only the first is
    // playable.
    const struct {
        QString path;
        bool played;
    } rows[] = {{wave, true},
                {dir.filePath(QStringLiteral("missing.wav")), false},
                {dir.path(), false},
                {QString(), false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(AlertCenter::IsPlayable(r.path), r.played);
        if (r.played)
            continue;  // playing one would start the desktop's sound service
        // A fresh centre for each row, so each path is that centre's first sound request;
        // lastPlayed must stay empty for every path that names no file.
        AlertCenter alerts(
            nullptr, [](uint32_t, uint32_t) {}, notifier);
        alerts.PlaySoundFile(r.path);  // the first request is looked at once
        EXPECT_TRUE(alerts.lastPlayed().isEmpty());
    }
}

// Qt Multimedia and the audio libraries under it stay out of the process until the first sound:
// the player comes from the sound module beside the program.
TEST(SoundTest, ThePlayerComesFromTheModuleWithTheFirstSound)
{
    const auto multimediaLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        // Looks in the process's memory map, a Linux /proc file, for the Qt Multimedia library. If
        // the map cannot be read, the answer is false.
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
    };
    // No test of this program plays a sound (one would start the desktop's sound service).
    const bool before = multimediaLoaded();
    const std::unique_ptr<SoundPlayer> player = LoadSoundPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(multimediaLoaded());
    EXPECT_FALSE(before) << "Qt Multimedia was loaded before any sound was asked for";
}
