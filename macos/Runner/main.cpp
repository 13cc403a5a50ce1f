#include "MainWindow.h"

#include <QApplication>
#include <QThreadPool>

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

    int code = 0;
    {
        halvo::host::MainWindow window(link);
        window.show();
        code = QApplication::exec();
    }
    // Work still on the pool's threads (a workspace let go, a file read's
    // clean-up) ends while the application is whole, not after the window
    // system's part of it is gone.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
