#pragma once
// Background reports to the product's web site that a session failed.
#include <QString>

namespace parloo {

// Report codes for the notifications that end a session badly.
inline const char *const kReportSignInFailed = "0001";
inline const char *const kReportSessionLost = "0002";
inline const char *const kReportSessionExpired = "0003";

// The "lang" field of a report: language file + "#" + code.
QString ErrorReportLang(const QString &languageFile, const QString &code);

// Posts "act" = "err", "lang" = ... to the web site's "/index.php" on a worker of its own
// (joined at exit); returns at once. Failures are swallowed.
void PostErrorReport(const QString &code, const QString &languageFile);

}  // namespace parloo
