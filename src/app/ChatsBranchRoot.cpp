/*
 * Shows one of two pages in a stacked layout, depending on whether the width counts as desktop.
 * _follow makes that choice, and runs on construction with a parent, on a change of parent and on
 * each resize of the watched window. _watchWindow keeps the event filter on the current window,
 * since the choice follows that window's size.
 */
#include "app/ChatsBranchRoot.h"

#include "design/DesktopEmptyDetail.h"
#include "design/Navigation.h"

#include <QEvent>
#include <QStackedLayout>

namespace halvo {

ChatsBranchRoot::ChatsBranchRoot(std::function<QWidget *()> buildList, QWidget *parent)
    : QWidget(parent), _buildList(std::move(buildList)), _layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("chats-root"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _watchWindow();
    // Without a parent the width is not the window's yet; the page follows it
    // once it is placed, so a wide window never builds the list here.
    if (parent)
        _follow();
}

QWidget *ChatsBranchRoot::shown() const { return _layout->currentWidget(); }

void ChatsBranchRoot::_follow()
{
    if (isDesktopWidth(this)) {
        if (!_empty) {
            _empty = new DesktopEmptyDetail(this);
            _layout->addWidget(_empty);
        }
        _layout->setCurrentWidget(_empty);
    } else {
        if (!_list) {
            _list = _buildList();
            _layout->addWidget(_list);
        }
        _layout->setCurrentWidget(_list);
    }
}

void ChatsBranchRoot::_watchWindow()
{
    QWidget *host = window();
    if (host == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = host;
    // Without a parent this page is its own window and installs no filter on itself.
    if (host != this)
        host->installEventFilter(this);
}

bool ChatsBranchRoot::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        // A new parent can mean another window, so the filter moves first and the width is judged
        // afterwards.
        _watchWindow();
        _follow();
    }
    return QWidget::event(event);
}

bool ChatsBranchRoot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize)
        _follow();
    // The resize is only observed; the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace halvo
