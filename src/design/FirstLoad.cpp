#include "design/FirstLoad.h"

#include "application/Detached.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace halvo {

namespace {

// Waits on its view for the first show, then starts the work once on the
// next turn of the event loop and goes.
class FirstShowWatch : public QObject {
public:
    FirstShowWatch(QWidget *view, std::function<void()> start) : QObject(view), _start(std::move(start))
    {
        if (view->isVisible())
            _later();
        else
            view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            _later();
        }
        return false;
    }

private:
    void _later()
    {
        QTimer::singleShot(0, this, [this] {
            std::function<void()> start = std::move(_start);
            deleteLater();
            if (start)
                start();
        });
    }

    std::function<void()> _start;
};

} // namespace

void whenFirstShown(QWidget *view, std::function<void()> start)
{
    new FirstShowWatch(view, std::move(start));
}

void loadWhenFirstShown(QWidget *view, std::function<QCoro::Task<void>()> load, const char *work)
{
    whenFirstShown(view, [load = std::move(load), work] { startDetached(load(), work); });
}

} // namespace halvo
