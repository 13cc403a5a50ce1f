#pragma once
#include "design/NewestLoad.h"
#include "design/TextBinding.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedLayout;

namespace halvo {

class ProgressRing;

// What a view that loads from the service shows of its load. Three looks:
// - page: the body of a page, a turning ring while it loads, a failure (a
//   title, a message and "Try again") when loading failed, and the page's
//   content once it has loaded;
// - line: the same for a part of a sheet, with a smaller ring and a failure
//   that is one line of text over a text button "Try again";
// - bar: the status line of a panel that keeps its content on screen all the
//   while: a thin bar while it loads and a text button (the panel's own
//   words) after a failed load; the content lives beside it, not inside it.
// Its views have the keys `<keys>-loading`, `<keys>-failure` (page, line) and
// `<keys>-retry` (page, line) or `<keys>-reload` (bar).
class LoadingView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, failed, content };

    // The page look.
    LoadingView(Text failureTitle, Text failureMessage, const QString &keys, QWidget *parent = nullptr);
    // The line look: `failure` is the one line shown when loading failed.
    static LoadingView *line(Text failure, const QString &keys, QWidget *parent = nullptr);
    // The bar look: `reload` names the button shown after a failed load.
    static LoadingView *bar(Text reload, const QString &keys, QWidget *parent = nullptr);

    // The view shown once loaded; the loading view takes it over (page and
    // line looks).
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

    // A load after the first keeps what is shown (the content or the failure)
    // until it ends, in place of the ring.
    void setKeepsShownWhileReloading(bool keeps) { _keepsShown = keeps; }

    State state() const { return _state; }
    void showLoading();
    void showFailure();
    void showContent();

    // Starts a load: shows it and hands out its ticket, which stays current
    // while no newer load started and this view exists. A view that decides
    // the outcome itself ends the load with showContent() or showFailure()
    // only while its ticket is current.
    NewestLoad::Ticket startLoad();

    // Shows the load while `task` runs, then the failure when it failed or
    // the content when it gave a value, and hands the value over. A load that
    // a newer one overtook, or that ends after this view is gone, changes
    // nothing and gives none; so does a failure, whatever its kind (the
    // service's words are not shown).
    template <typename T> QCoro::Task<std::optional<T>> load(QCoro::Task<T> task)
    {
        QPointer<LoadingView> self(this);
        const NewestLoad::Ticket ticket = startLoad();
        std::optional<T> value;
        try {
            value = co_await std::move(task);
        } catch (...) {
        }
        if (!self || !ticket.current())
            co_return std::nullopt;
        if (!value) {
            showFailure();
            co_return std::nullopt;
        }
        showContent();
        co_return value;
    }

    // The ring (page, line) or the bar (bar) shown while loading.
    QWidget *indicator() const { return _indicator; }
    ProgressRing *ring() const;
    QWidget *failure() const { return _failure; }
    // "Try again" (page, line) or the reload button (bar).
    QPushButton *retryButton() const { return _retry; }

signals:
    // "Try again" or the reload button was pressed while the view is shown.
    void retryRequested();

private:
    enum class Look { page, line, bar };
    LoadingView(Look look, QWidget *parent);
    QPushButton *_makeRetry(const QString &key, Text label, bool filled);
    void _show(State state);

    Look _look;
    QStackedLayout *_stack = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_indicator = nullptr;
    QWidget *_failure = nullptr;
    QPushButton *_retry = nullptr;
    QWidget *_content = nullptr;
    State _state = State::loading;
    bool _keepsShown = false;
    NewestLoad _newest;
};

} // namespace halvo
