// parloo: the desktop client. One running copy per user; a second start ends at once.
#include "app/TSplashScreen.h"
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    parloo::SingleInstance guard;
    if (!guard.acquire())
        return 0;
    QApplication::setApplicationName(QStringLiteral("Parloo for Facebook"));
    QApplication::setApplicationDisplayName(QStringLiteral("Parloo for Facebook"));
    QApplication::setQuitOnLastWindowClosed(false);
    parloo::TSplashScreen host;
    host.FormCreate();
    host.show();
    const int rc = app.exec();
    host.FormClose();
    return rc;
}
