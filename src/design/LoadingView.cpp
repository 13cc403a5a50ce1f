#include "design/LoadingView.h"

#include "design/EmptyState.h"
#include "design/HalvoStyle.h"
#include "design/ProgressRing.h"

#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

LoadingView::LoadingView(Text failureTitle, Text failureMessage, const QString &keys, QWidget *parent)
    : QWidget(parent)
{
    _stack = new QStackedLayout(this);

    _loading = new QWidget(this);
    auto *centre = new QVBoxLayout(_loading);
    _ring = new ProgressRing(32, ColorRole::primary, _loading);
    _ring->setObjectName(keys + QStringLiteral("-loading"));
    centre->addWidget(_ring, 0, Qt::AlignCenter);
    _stack->addWidget(_loading);

    _retry = new QPushButton(this);
    _retry->setObjectName(keys + QStringLiteral("-retry"));
    setButtonVariant(_retry, ButtonVariant::filled);
    bindText(_retry, Text("Try again", "Erneut versuchen"));
    bindText(_retry, Text("Try again", "Erneut versuchen"), TextSlot::accessibleName);
    connect(_retry, &QPushButton::clicked, this, [this] {
        if (isVisible())
            emit retryRequested();
    });
    _failure = new EmptyState(std::move(failureTitle), std::move(failureMessage), AvatarKind::nova, _retry, this);
    _failure->setObjectName(keys + QStringLiteral("-failure"));
    _stack->addWidget(_failure);
    _show(State::loading);
}

void LoadingView::setContent(QWidget *content)
{
    if (content == _content)
        return;
    if (_content) {
        _stack->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    _stack->addWidget(content);
    _show(_state);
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
    switch (state) {
    case State::loading:
        _stack->setCurrentWidget(_loading);
        break;
    case State::failed:
        _stack->setCurrentWidget(_failure);
        break;
    case State::content:
        if (_content)
            _stack->setCurrentWidget(_content);
        break;
    }
}

} // namespace halvo
