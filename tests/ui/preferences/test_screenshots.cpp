// A picture of every page of both dialogs in English and in French: each shows its own page,
// is drawn (not one flat colour), is saved, and the French one differs from the English one.
// PARLOO_SCREENSHOTS=<folder> keeps the pictures for a look by eye (under a real X server:
// QT_QPA_PLATFORM=xcb xvfb-run test_ui_preferences --gtest_filter=Screenshots.*).
#include "PreferencesFixture.h"

#include "i18n/LanguageFile.h"

#include <QDir>
#include <QImage>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace parloo;
using namespace parloo::test;

namespace {

// More than one colour: something was drawn.
bool Drawn(const QImage &picture)
{
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != first)
                return true;
    return false;
}

class Screenshots : public PreferencesTest {};

}  // namespace

TEST_F(Screenshots, EveryPageInEnglishAndFrench)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = qEnvironmentVariableIsEmpty("PARLOO_SCREENSHOTS")
                               ? scratch.path()
                               : qEnvironmentVariable("PARLOO_SCREENSHOTS");
    ASSERT_TRUE(QDir().mkpath(folder));
    QMap<QString, QImage> english;  // by page
    int pages = 0;
    for (const char *language : {"English", "French"}) {
        SCOPED_TRACE(language);
        const bool french = QLatin1String(language) == QLatin1String("French");
        const QString file = QLatin1String(language) + QStringLiteral(".lang");
        LanguageDocument doc;
        Strings.reset();
        ASSERT_TRUE(LoadLanguageStrings(file, doc, Strings, QStringLiteral("1.42")));
        dlg->ApplyLanguage(file);
        fontDlg->ApplyLanguage(file);
        Options.CurrentLang = file;
        open();
        auto take = [&](QWidget &window, const QString &page) {
            SCOPED_TRACE(page.toStdString());
            const QImage picture = window.grab().toImage();
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.deviceIndependentSize().toSize(), window.size());
            EXPECT_TRUE(Drawn(picture));
            EXPECT_TRUE(picture.save(
                QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(language), page)));
            if (french)
                EXPECT_NE(picture, english.value(page)) << "not translated";
            else
                english.insert(page, picture);
            ++pages;
        };
        for (int i = 0; i < dlg->TreeView1->topLevelItemCount(); ++i) {
            dlg->TreeView1->setCurrentItem(dlg->TreeView1->topLevelItem(i));
            ASSERT_EQ(dlg->PageControl1->currentIndex(), i);
            take(*dlg, QStringLiteral("%1-%2").arg(i + 1).arg(
                           dlg->PageControl1->currentWidget()->objectName()));
        }
        for (bool withStyle : {true, false}) {
            fontDlg->Prepare(Options.RcvTitleFont, withStyle);
            fontDlg->show();
            take(*fontDlg, withStyle ? QStringLiteral("font-title") : QStringLiteral("font"));
            fontDlg->hide();
        }
        dlg->hide();
    }
    EXPECT_EQ(pages, 2 * (6 + 2));
    Strings.reset();
}
