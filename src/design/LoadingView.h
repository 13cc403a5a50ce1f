#pragma once
#include "design/TextBinding.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedLayout;

namespace halvo {

class EmptyState;
class ProgressRing;

// The body of a page that loads from the service: a turning ring while it
// loads, a failure (a title, a message and "Try again") when loading failed,
// and the page's content once it has loaded. Its views have the keys
// `<keys>-loading`, `<keys>-failure` and `<keys>-retry`.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, failed, content };

    LoadingView(Text failureTitle, Text failureMessage, const QString &keys, QWidget *parent = nullptr);

    // The view shown once loaded; the loading view takes it over.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

    State state() const { return _state; }
    void showLoading();
    void showFailure();
    void showContent();

    // Shows the ring while `task` runs, then the failure when it failed or
    // the content when it gave a value, and hands the value over. A load that
    // a newer one overtook, or that ends after this view is gone, changes
    // nothing and gives none; so does a failure, whatever its kind (the
    // service's words are not shown).
    template <typename T> QCoro::Task<std::optional<T>> load(QCoro::Task<T> task)
    {
        QPointer<LoadingView> self(this);
        const int serial = ++_serial;
        showLoading();
        std::optional<T> value;
        try {
            value = co_await std::move(task);
        } catch (...) {
        }
        if (!self || serial != _serial)
            co_return std::nullopt;
        if (!value) {
            showFailure();
            co_return std::nullopt;
        }
        showContent();
        co_return value;
    }

    ProgressRing *ring() const { return _ring; }
    EmptyState *failure() const { return _failure; }
    QPushButton *retryButton() const { return _retry; }

signals:
    // "Try again" was pressed while the view is shown.
    void retryRequested();

private:
    void _show(State state);

    QStackedLayout *_stack;
    QWidget *_loading;
    ProgressRing *_ring;
    EmptyState *_failure;
    QPushButton *_retry;
    QWidget *_content = nullptr;
    State _state = State::loading;
    int _serial = 0;
};

} // namespace halvo
