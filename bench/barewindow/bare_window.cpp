// The floor of a start: a QApplication and one label in a window, nothing else. The benchmark
// report starts it beside parloo, on the same X server, and compares the time to the window's
// map and the memory held once it shows.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("A bare Qt window"));
    label.setWindowTitle(QStringLiteral("Bare Qt window"));
    label.resize(300, 100);
    label.show();
    return app.exec();
}
