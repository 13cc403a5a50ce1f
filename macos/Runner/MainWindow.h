#pragma once
#include <QMainWindow>

namespace halvo::host {

class PluginRegistry;

// The one window of the program. Its content is the view the app draws into;
// the app's entry runs as the window is set up, and the plug-ins are
// registered before the first event is handled.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{900, 600};
    static constexpr QSize contentSize{1280, 820};

    // `link`: a link handed to the program at start, or empty.
    explicit MainWindow(const QString &link = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

private:
    PluginRegistry *_plugins;
};

} // namespace halvo::host
