#include "main.h"

#include "app/AppShell.h"
#include "app/HalvoApp.h"
#include "app/Licences.h"
#include "app/Router.h"
#include "application/Providers.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <unistd.h>

namespace halvo {

namespace {

// Milliseconds on the system-wide monotonic clock, comparable across processes.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A hook for the start-up tests and the start-up benchmark, off unless the
// environment names HALVO_REPORT_FILE. The app then writes its window's
// geometry, what the root shows and where the router is to that file (as
// JSON, replaced whole on every change), with the monotonic times of the first
// painted frame and of the first frame that shows the loaded shell. A line
// "close" on standard input closes the window as a user would.
class StartReport : public QObject {
public:
    StartReport(HalvoApp *app, QString path) : QObject(app), _app(app), _path(std::move(path))
    {
        app->window()->installEventFilter(this);
        connect(app, &HalvoApp::gateChanged, this, &StartReport::scheduleWrite);
        connect(app, &HalvoApp::locationChanged, this, &StartReport::scheduleWrite);
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input->setEnabled(false);
                return;
            }
            _input += QByteArray(buffer, int(n));
            if (_input.contains("close\n"))
                _app->window()->close();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == _app->window()) {
            bool changed = false;
            if (_firstFrame < 0) {
                _firstFrame = monotonicMs();
                changed = true;
            }
            if (_shellFrame < 0 && showsShell()) {
                _shellFrame = monotonicMs();
                changed = true;
            }
            if (changed)
                scheduleWrite();
        } else if (event->type() == QEvent::Show || event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            scheduleWrite();
        }
        return false;
    }

private:
    bool showsShell() const { return _app->router() && _app->router()->shell() && _app->gate() == HalvoApp::Gate::loaded; }

    // Any number of changes in one pass of the event loop make one write.
    void scheduleWrite()
    {
        if (std::exchange(_writeScheduled, true))
            return;
        QMetaObject::invokeMethod(this, &StartReport::write, Qt::QueuedConnection);
    }

    void write()
    {
        _writeScheduled = false;
        QWidget *window = _app->window();
        const QRect screen = window->screen() ? window->screen()->geometry() : QRect();
        QJsonObject report{
            {QStringLiteral("gate"), gateName()},
            {QStringLiteral("location"), _app->router() ? _app->router()->currentLocation() : QString()},
            {QStringLiteral("visible"), window->isVisible()},
            {QStringLiteral("x"), window->geometry().x()},
            {QStringLiteral("y"), window->geometry().y()},
            {QStringLiteral("width"), window->width()},
            {QStringLiteral("height"), window->height()},
            {QStringLiteral("minWidth"), window->minimumWidth()},
            {QStringLiteral("minHeight"), window->minimumHeight()},
            {QStringLiteral("screenWidth"), screen.width()},
            {QStringLiteral("screenHeight"), screen.height()},
            {QStringLiteral("firstFrameMs"), double(_firstFrame)},
            {QStringLiteral("shellFrameMs"), double(_shellFrame)},
        };
        // Replaced whole by a rename, so a reader never sees half a report;
        // nothing here needs to survive a crash, so it is not forced to disk.
        const QString next = _path + QStringLiteral(".next");
        QFile file(next);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
        file.close();
        std::rename(QFile::encodeName(next).constData(), QFile::encodeName(_path).constData());
    }

    QString gateName() const
    {
        switch (_app->gate()) {
        case HalvoApp::Gate::loading:
            return QStringLiteral("loading");
        case HalvoApp::Gate::failed:
            return QStringLiteral("failed");
        case HalvoApp::Gate::loaded:
            break;
        }
        return QStringLiteral("loaded");
    }

    HalvoApp *_app;
    QString _path;
    QByteArray _input;
    qint64 _firstFrame = -1;
    qint64 _shellFrame = -1;
    bool _writeScheduled = false;
};

} // namespace

void halvoMain(QWidget *view, const QString &link)
{
    // (1) The toolkit must be up before any view exists.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::logic_error("halvoMain needs the application object.");
    // (2) The font's licence is read only when the licences are listed.
    addLicenceCollector(fontLicences);
    // (3) The root view inside the app-wide scope. The scope joins the view's
    // children after the root view, so that it is destroyed after it.
    auto *scope = new ProviderScope();
    auto *app = new HalvoApp(*scope, systemClock(), view);
    scope->setParent(view);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app);
    if (!link.isEmpty())
        app->openLink(link);
    const QString report = qEnvironmentVariable("HALVO_REPORT_FILE");
    if (!report.isEmpty())
        new StartReport(app, report);
}

} // namespace halvo
