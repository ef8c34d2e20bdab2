// Pictures of every page of both dialogs in English and French, for a look by eye under a real
// X server: PARLOO_SCREENSHOTS=<folder> QT_QPA_PLATFORM=xcb xvfb-run test_ui_preferences
// --gtest_filter=Screenshots.*
#include "PreferencesFixture.h"

#include "i18n/LanguageFile.h"

#include <QDir>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

using namespace parloo;
using namespace parloo::test;

class Screenshots : public PreferencesTest {};

TEST_F(Screenshots, EveryPageInEnglishAndFrench)
{
    const QString folder = qEnvironmentVariable("PARLOO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PARLOO_SCREENSHOTS names no folder";
    QDir().mkpath(folder);
    for (const char *language : {"English", "French"}) {
        const QString file = QLatin1String(language) + QStringLiteral(".lang");
        LanguageDocument doc;
        Strings.reset();
        LoadLanguageStrings(file, doc, Strings, QStringLiteral("1.42"));
        dlg->ApplyLanguage(file);
        fontDlg->ApplyLanguage(file);
        Options.CurrentLang = file;
        open();
        for (int i = 0; i < dlg->TreeView1->topLevelItemCount(); ++i) {
            dlg->TreeView1->setCurrentItem(dlg->TreeView1->topLevelItem(i));
            QTest::qWait(100);
            dlg->grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(folder, QLatin1String(language))
                                 .arg(i + 1)
                                 .arg(dlg->PageControl1->currentWidget()->objectName()));
        }
        for (bool withStyle : {true, false}) {
            fontDlg->Prepare(Options.RcvTitleFont, withStyle);
            fontDlg->show();
            QTest::qWait(100);
            fontDlg->grab().save(QStringLiteral("%1/%2-font%3.png")
                                     .arg(folder, QLatin1String(language),
                                          withStyle ? QStringLiteral("-title") : QString()));
            fontDlg->hide();
        }
        dlg->hide();
    }
}
