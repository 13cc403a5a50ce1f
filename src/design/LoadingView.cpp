/*
 * Builds a widget that switches between loading, failure and content, either as pages of a stack
 * or, in the bar look, by hiding and showing a thin bar and a button. The page constructor and the
 * two static makers each build their parts and end in _show(), which alone records the state and
 * picks what is visible. A load begins in startLoad(), whose ticket lets the caller drop an
 * outcome that a newer load has overtaken. A press on the button only emits retryRequested();
 * starting the next load is left to whoever listens.
 */
#include "design/LoadingView.h"

#include "design/EmptyState.h"
#include "design/HalvoStyle.h"
#include "design/ProgressRing.h"
#include "design/ThemedLabel.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The page of the stack that shows a ring in its middle.
QWidget *ringPage(int size, const QString &key, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *centre = new QVBoxLayout(page);
    auto *ring = new ProgressRing(size, ColorRole::primary, page);
    ring->setObjectName(key);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

} // namespace

// Sets only the look; whoever calls it must build the parts and call _show() before the view is
// used.
LoadingView::LoadingView(Look look, QWidget *parent) : QWidget(parent), _look(look) {}

LoadingView::LoadingView(Text failureTitle, Text failureMessage, const QString &keys, QWidget *parent)
    : LoadingView(Look::page, parent)
{
    _stack = new QStackedLayout(this);
    _loading = ringPage(32, keys + QStringLiteral("-loading"), this);
    // The page holds a single ring, so a search by type finds it without its key.
    _indicator = _loading->findChild<ProgressRing *>();
    _stack->addWidget(_loading);

    // Made before the failure page, which takes the button as a constructor argument.
    _retry = _makeRetry(keys + QStringLiteral("-retry"), Text("Try again", "Erneut versuchen"), true);
    _failure = new EmptyState(std::move(failureTitle), std::move(failureMessage), AvatarKind::nova, _retry, this);
    _failure->setObjectName(keys + QStringLiteral("-failure"));
    _stack->addWidget(_failure);
    _show(State::loading);
}

LoadingView *LoadingView::line(Text failure, const QString &keys, QWidget *parent)
{
    auto *view = new LoadingView(Look::line, parent);
    view->_stack = new QStackedLayout(view);
    view->_loading = ringPage(28, keys + QStringLiteral("-loading"), view);
    view->_indicator = view->_loading->findChild<ProgressRing *>();
    view->_stack->addWidget(view->_loading);

    view->_failure = new QWidget(view);
    auto *column = new QVBoxLayout(view->_failure);
    auto *text = new ThemedLabel({}, currentTheme().text.bodyMedium, view->_failure);
    text->setObjectName(keys + QStringLiteral("-failure"));
    bindText(text, std::move(failure));
    column->addWidget(text);
    view->_retry = view->_makeRetry(keys + QStringLiteral("-retry"), Text("Try again", "Erneut versuchen"), false);
    // Inside the failure page the button shows and hides with it.
    view->_retry->setParent(view->_failure);
    column->addWidget(view->_retry, 0, Qt::AlignLeft);
    column->addStretch(1);
    view->_stack->addWidget(view->_failure);
    view->_show(State::loading);
    return view;
}

LoadingView *LoadingView::bar(Text reload, const QString &keys, QWidget *parent)
{
    // This look leaves _stack, _loading and _failure null, so _show() must branch off before it
    // touches the stack.
    auto *view = new LoadingView(Look::bar, parent);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QProgressBar(view);
    bar->setObjectName(keys + QStringLiteral("-loading"));
    // An empty range turns the bar into a busy indicator, since the progress is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    bindText(bar, Text("Loading", "Wird geladen"), TextSlot::accessibleName);
    view->_indicator = bar;
    column->addWidget(bar);
    view->_retry = view->_makeRetry(keys + QStringLiteral("-reload"), std::move(reload), false);
    column->addWidget(view->_retry, 0, Qt::AlignLeft);
    view->_show(State::loading);
    return view;
}

QPushButton *LoadingView::_makeRetry(const QString &key, Text label, bool filled)
{
    auto *button = new QPushButton(this);
    button->setObjectName(key);
    setButtonVariant(button, filled ? ButtonVariant::filled : ButtonVariant::text);
    bindText(button, label);
    // The label is needed twice, so only this last use may move it.
    bindText(button, std::move(label), TextSlot::accessibleName);
    connect(button, &QPushButton::clicked, this, [this] {
        // A click() from code also reaches a hidden button; the check keeps such a press from
        // asking for a load while the view is out of sight.
        if (isVisible())
            emit retryRequested();
    });
    return button;
}

ProgressRing *LoadingView::ring() const
{
    // Null in the bar look, whose indicator is a QProgressBar.
    return qobject_cast<ProgressRing *>(_indicator);
}

void LoadingView::setContent(QWidget *content)
{
    Q_ASSERT(_stack);   // the bar look shows beside its content
    if (content == _content)
        return;
    if (_content) {
        _stack->removeWidget(_content);
        // Deleted later, so a handler still running inside the old content can finish.
        _content->deleteLater();
    }
    _content = content;
    _stack->addWidget(content);
    // Taking the current page out makes the stack pick another, and adding a page does not select
    // it, so the state is applied again. Content set after showContent() also appears here.
    _show(_state);
}

NewestLoad::Ticket LoadingView::startLoad()
{
    // With _keepsShown set and state failed, the failure stays up and state() still says failed
    // during the reload; in state loading the ring shows either way.
    if (!_keepsShown || _state == State::loading)
        showLoading();
    return _newest.start();
}

void LoadingView::showLoading()
{
    _show(State::loading);
}

void LoadingView::showFailure()
{
    _show(State::failed);
}

void LoadingView::showContent()
{
    _show(State::content);
}

void LoadingView::_show(State state)
{
    _state = state;
    if (_look == Look::bar) {
        _indicator->setVisible(state == State::loading);
        _retry->setVisible(state == State::failed);
        return;
    }
    switch (state) {
    case State::loading:
        _stack->setCurrentWidget(_loading);
        break;
    case State::failed:
        _stack->setCurrentWidget(_failure);
        break;
    case State::content:
        // Without content the page shown before stays, though the state is already content.
        if (_content)
            _stack->setCurrentWidget(_content);
        break;
    }
}

} // namespace halvo
