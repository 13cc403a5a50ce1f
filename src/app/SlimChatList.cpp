#include "app/SlimChatList.h"

#include "design/Theme.h"
#include "design/ThemedFill.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>

namespace halvo {

// The shadow the widened rail casts on the page to its right: a soft dark
// edge fading out, so the list reads as lying over the page.
class SlimChatList::Shadow : public QWidget {
public:
    static constexpr int width = 14;
    explicit Shadow(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient fade(0, 0, QWidget::width(), 0);
        const bool dark = currentTheme().brightness == Brightness::dark;
        const auto shade = [](int alpha) {
            QColor color = themeColor(ColorRole::shadow);
            color.setAlpha(alpha);
            return color;
        };
        fade.setColorAt(0, shade(dark ? 90 : 40));
        fade.setColorAt(0.4, shade(dark ? 36 : 14));
        fade.setColorAt(1, shade(0));
        painter.fillRect(rect(), fade);
    }
};

// The rail paints the page background and, while widened, a shadow to its
// right so that it lies over the page instead of pushing it.
class SlimChatList::Rail : public QWidget {
public:
    explicit Rail(SlimChatList *owner) : QWidget(owner), _owner(owner)
    {
        setObjectName(QStringLiteral("slim-chat-list"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool dark = currentTheme().brightness == Brightness::dark;
        painter.fillRect(rect(), themeColor(dark ? ColorRole::surface : ColorRole::pageBackground));
        if (_owner->isExpanded())
            painter.fillRect(QRect(width() - 1, 0, 1, height()), themeColor(ColorRole::outlineVariant));
    }

private:
    SlimChatList *_owner;
};

SlimChatList::SlimChatList(QWidget *content, std::optional<QString> selectedId, ListBuilder listBuilder,
                           QWidget *parent)
    : QWidget(parent), _content(content), _listBuilder(std::move(listBuilder)), _divider(new ThemedFill(ColorRole::outlineVariant, 0, this)), _rail(new Rail(this)), _shadow(new Shadow(this)),
      _selectedId(std::move(selectedId)), _animation(new QPropertyAnimation(this, "railWidth", this))
{
    setObjectName(QStringLiteral("slim-chat-rail"));
    if (content) {
        content->setParent(this);
        content->show();
    }
    _animation->setDuration(160);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    _hoverTimer.setSingleShot(true);
    _hoverTimer.setInterval(defaultHoverDelay);
    connect(&_hoverTimer, &QTimer::timeout, this, [this] {
        if (!_expanded) {
            _expanded = true;
            _animateTo(wideWidth);
        }
    });
    _rail->installEventFilter(this);
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const bool wasInside = _rail->isAncestorOf(old);
        const bool isNowInside = _rail->isAncestorOf(now);
        if (isNowInside && !wasInside)
            _want(true);
        else if (wasInside && !isNowInside)
            _want(false);
    });
    _rail->setGeometry(0, 0, narrowWidth, height());
    _updateList();
    _rail->raise();
}

SlimChatList::~SlimChatList()
{
    _hoverTimer.stop();
    // The rail's children go after this part of the object: the focus leaving
    // one of them must not reach a list that is no longer there.
    disconnect(_focusWatch);
}

void SlimChatList::setSelectedId(const std::optional<QString> &selectedId)
{
    if (selectedId == _selectedId)
        return;
    _selectedId = selectedId;
    // A list that can mark the open chat by itself keeps its rows; another is built again.
    for (QPointer<QWidget> *list : {&_compactList, &_fullList}) {
        if (!*list)
            continue;
        if ((*list)->metaObject()->indexOfProperty("selectedId") >= 0) {
            (*list)->setProperty("selectedId", selectedId.value_or(QString()));
        } else {
            if (*list == _list)
                _list = nullptr;
            delete list->data();
        }
    }
    _updateList();
}

QWidget *SlimChatList::takeContent()
{
    QWidget *content = _content;
    _content = nullptr;
    return content;
}

QWidget *SlimChatList::rail() const { return _rail; }

QWidget *SlimChatList::railShadow() const { return _shadow; }

int SlimChatList::railWidth() const { return _rail->width(); }

void SlimChatList::setRailWidth(int width)
{
    _rail->setGeometry(0, 0, width, height());
    _placeShadow();
    _updateList();
}

void SlimChatList::_placeShadow()
{
    // Only a rail wider than its resting width lies over the page.
    const int w = railWidth();
    _shadow->setGeometry(w, 0, Shadow::width, height());
    _shadow->setVisible(w > narrowWidth);
    _shadow->raise();
}

void SlimChatList::_want(bool expanded)
{
    _hoverTimer.stop();
    if (expanded) {
        _hoverTimer.start();
        return;
    }
    if (_expanded) {
        _expanded = false;
        _animateTo(narrowWidth);
    }
}

void SlimChatList::_animateTo(int width)
{
    _animation->stop();
    _animation->setStartValue(railWidth());
    _animation->setEndValue(width);
    _animation->start();
    _rail->update();
}

void SlimChatList::_updateList()
{
    const bool compact = railWidth() < fullListWidth;
    // Each form is built the first time it shows and then kept: widening the
    // rail under the pointer only swaps them.
    QPointer<QWidget> &list = compact ? _compactList : _fullList;
    if (!list && _listBuilder) {
        list = _listBuilder(compact, _selectedId);
        if (list) {
            list->setParent(_rail);
            list->setGeometry(0, 0, compact ? railWidth() : wideWidth, height());
        }
    }
    _listCompact = compact;
    if (_list == list)
        return;
    // The keyboard in the list that goes moves to the same chat in the one
    // that comes, before the old one hides: focus that fell out of the rail
    // would narrow it again at once.
    QPointer<QWidget> previous = _list;
    const QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = previous && focus && previous->isAncestorOf(focus);
    const QVariant focusedChat = hadFocus ? previous->property("focusedChatId") : QVariant();
    _list = list;
    if (_list) {
        // The full list keeps its width while the rail animates: its right part is cut off.
        _list->setGeometry(0, 0, compact ? railWidth() : wideWidth, height());
        _list->show();
        if (hadFocus && focusedChat.isValid())
            _list->setProperty("focusedChatId", focusedChat);
    }
    if (previous)
        previous->hide();
}

void SlimChatList::_layoutChildren()
{
    if (_content)
        _content->setGeometry(narrowWidth + 1, 0, qMax(0, width() - narrowWidth - 1), height());
    _divider->setGeometry(narrowWidth, 0, 1, height());
    _rail->setGeometry(0, 0, railWidth(), height());
    if (_list)
        _list->setGeometry(0, 0, _listCompact ? railWidth() : wideWidth, height());
    _rail->raise();
    _placeShadow();
}

void SlimChatList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutChildren();
}

bool SlimChatList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _rail) {
        if (event->type() == QEvent::Enter)
            _want(true);
        else if (event->type() == QEvent::Leave)
            _want(false);
        else if (event->type() == QEvent::Resize && _list && _listCompact)
            _list->setGeometry(0, 0, railWidth(), height());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace halvo
