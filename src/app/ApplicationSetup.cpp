/*
 * Sets the names the desktop knows the application by, and installs Qt's own translations for the
 * language of the user's language file. LanguageFileLocale turns a file name into a Qt locale, and
 * LoadQtTranslations uses it while keeping at most one installed translator across calls.
 */
#include "app/ApplicationSetup.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace parloo {

void SetApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("parloo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("parloo"));
    QApplication::setApplicationVersion(QStringLiteral(PARLOO_VERSION));
}

QLocale LanguageFileLocale(const QString &languageFile)
{
    // "French.lang" gives "French"; a name with nothing before the suffix gives C.
    const QString name = QFileInfo(languageFile).completeBaseName();
    if (name.isEmpty())
        return QLocale::c();
    // Each Qt language is tried in enum order, first by its English name and then by the native
    // name of its default locale; the first match wins. The language check skips languages for
    // which QLocale gives back a different language.
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = QLocale::Language(l);
        if (name.compare(QLocale::languageToString(language), Qt::CaseInsensitive) == 0)
            return QLocale(language);
        const QLocale locale(language);
        if (locale.language() == language &&
            name.compare(locale.nativeLanguageName(), Qt::CaseInsensitive) == 0)
            return locale;
    }
    return QLocale::c();
}

bool LoadQtTranslations(const QString &languageFile)
{
    // Static, so the installed translator lives between calls. Each call removes the previous one
    // first, so switching to English leaves no Qt translator installed.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QLocale locale = LanguageFileLocale(languageFile);
    // C and English install nothing, and Qt keeps its built-in English texts.
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // Looks for the qtbase file for the locale in Qt's translations directory. If loading or
    // installing fails, the new translator is destroyed and the previous one is already removed.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = std::move(translator);
    return true;
}

}  // namespace parloo
