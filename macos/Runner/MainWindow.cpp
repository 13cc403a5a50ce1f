/*
 * Builds the main window around a central widget that `halvoMain` receives together with the link,
 * then sizes and centres the window and registers the plug-ins last.
 */
#include "MainWindow.h"

#include "main.h"
#include "plugins/PluginRegistry.h"

#include <QGuiApplication>
#include <QScreen>

namespace halvo::host {

MainWindow::MainWindow(const QString &link, QWidget *parent)
    : QMainWindow(parent), _plugins(new PluginRegistry(this))
{
    setWindowTitle(QStringLiteral("Halvo"));
    auto *view = new QWidget(this);
    view->setObjectName(QStringLiteral("appView"));
    setCentralWidget(view);
    halvoMain(view, link);

    setMinimumSize(minimumContentSize);
    resize(contentSize);
    // Without a screen the pointer is null and the window is not moved. Centring uses the
    // available area, which leaves out the menu bar and the Dock.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), contentSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    registerGeneratedPlugins(*_plugins);
}

MainWindow::~MainWindow()
{
    // The app's views go before the plug-ins they may still call.
    delete takeCentralWidget();
}

} // namespace halvo::host
