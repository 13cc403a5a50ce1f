#include "app/SlimChatList.h"

#include "design/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace halvo {
namespace {

ChatRailBuilder &listBuilder()
{
    static ChatRailBuilder builder;
    return builder;
}

bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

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

SlimChatList::SlimChatList(QWidget *content, std::optional<QString> selectedId, QWidget *parent)
    : QWidget(parent), _content(content), _divider(new QWidget(this)), _rail(new Rail(this)),
      _selectedId(std::move(selectedId)), _animation(new QPropertyAnimation(this, "railWidth", this))
{
    setObjectName(QStringLiteral("slim-chat-rail"));
    if (content) {
        content->setParent(this);
        content->show();
    }
    _divider->setAttribute(Qt::WA_StyledBackground);
    _divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(themeColor(ColorRole::outlineVariant).name(QColor::HexArgb)));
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
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const bool wasInside = isInside(old, _rail);
        const bool isNowInside = isInside(now, _rail);
        if (isNowInside && !wasInside)
            _want(true);
        else if (wasInside && !isNowInside)
            _want(false);
    });
    _rail->setGeometry(0, 0, narrowWidth, height());
    _updateList(true);
    _rail->raise();
}

SlimChatList::~SlimChatList() { _hoverTimer.stop(); }

void SlimChatList::setListBuilder(ChatRailBuilder builder) { listBuilder() = std::move(builder); }

void SlimChatList::setSelectedId(const std::optional<QString> &selectedId)
{
    if (selectedId == _selectedId)
        return;
    _selectedId = selectedId;
    _updateList(true);
}

QWidget *SlimChatList::takeContent()
{
    QWidget *content = _content;
    _content = nullptr;
    return content;
}

QWidget *SlimChatList::rail() const { return _rail; }

int SlimChatList::railWidth() const { return _rail->width(); }

void SlimChatList::setRailWidth(int width)
{
    _rail->setGeometry(0, 0, width, height());
    _updateList();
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

void SlimChatList::_updateList(bool force)
{
    const bool compact = railWidth() < fullListWidth;
    if (!force && compact == _listCompact && _list)
        return;
    _listCompact = compact;
    delete _list;
    _list = nullptr;
    if (const ChatRailBuilder &builder = listBuilder())
        _list = builder(compact, _selectedId);
    if (!_list)
        return;
    _list->setParent(_rail);
    // The full list keeps its width while the rail animates: its right part is cut off.
    _list->setGeometry(0, 0, compact ? railWidth() : wideWidth, height());
    _list->show();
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
