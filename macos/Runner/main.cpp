#include "MainWindow.h"

#include <QApplication>

// The program Halvo: the application object, the main window (which starts the
// app inside it) and the event loop. Closing the window ends the program.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Halvo"));
    QApplication::setDesktopFileName(QStringLiteral("halvo"));
    QApplication::setQuitOnLastWindowClosed(true);

    // A link to the app that the desktop handed over ("halvo://chat/...").
    const QStringList arguments = QApplication::arguments();
    const QString link = arguments.size() > 1 ? arguments.at(1) : QString();

    halvo::host::MainWindow window(link);
    window.show();
    return QApplication::exec();
}
