#pragma once
// Catches the addresses the program hands to the desktop (QDesktopServices) instead of
// starting a browser.
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace parloo::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char *scheme : {"http", "https", "file", "javascript", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char *scheme : {"http", "https", "file", "javascript", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QStringList opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url.toString(); }
};

}  // namespace parloo::test
