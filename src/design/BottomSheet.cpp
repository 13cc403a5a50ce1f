/*
 * Shows content in a scroll area under a drag handle, on a panel set against the bottom edge of
 * the overlay. layoutPanel() is the one place that computes the panel's geometry; it runs again
 * when the content's layout changes and on each drag step. The handle only measures the pointer's
 * way and passes it to dragBy() and endDrag(), which keep it in _dragOffset and decide between
 * dismissing and springing back.
 */
#include "design/BottomSheet.h"

#include "design/RoundedFill.h"
#include "design/Theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo {

namespace {
// Used both for the handle's fixed height and in layoutPanel(), where it is added to the content
// height; the two must agree.
constexpr int handleAreaHeight = 36;
} // namespace

class BottomSheet::Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const HalvoTheme &theme = currentTheme();
        paintRoundedFill(this, theme.colors.surface, theme.components.sheetRadius, /*squareBottom*/ true);
    }
};

class BottomSheet::Handle : public QWidget {
public:
    Handle(BottomSheet *sheet, QWidget *parent) : QWidget(parent), _sheet(sheet)
    {
        setFixedHeight(handleAreaHeight);
        setCursor(Qt::OpenHandCursor);
        setObjectName(QStringLiteral("sheet-drag-handle"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = themeColor(ColorRole::onSurfaceVariant);
        color.setAlphaF(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF((width() - 32) / 2.0, 16, 32, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Global coordinates, because the handle moves along with the panel during a drag and
        // local ones would shift under the pointer.
        _pressY = event->globalPosition().y();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A negative _pressY means that no drag is under way.
        if (_pressY < 0)
            return;
        // The whole way since the press, not the step since the last move; upward movement counts
        // as 0, so the panel cannot be pulled above its resting place.
        _sheet->dragBy(qMax(0, int(event->globalPosition().y() - _pressY)));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        _pressY = -1;
        _sheet->endDrag();
    }

private:
    BottomSheet *_sheet;
    qreal _pressY = -1;
};

BottomSheet::BottomSheet(QWidget *context, QWidget *content) : Overlay(context), _content(content)
{
    _panel = new Panel(this);
    _panel->setObjectName(QStringLiteral("sheet-panel"));
    // Keeps mouse events that the panel's children leave unhandled from reaching the overlay
    // behind it.
    _panel->setAttribute(Qt::WA_NoMousePropagation);
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new Handle(this, _panel));
    _scroll = new QScrollArea(_panel);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _content->setParent(nullptr);
    _scroll->setWidget(_content);
    // Must follow setWidget(), which turns the content's background filling on and would hide the
    // panel's surface colour.
    _content->setAutoFillBackground(false);
    _content->installEventFilter(this);
    layout->addWidget(_scroll);
}

BottomSheet *BottomSheet::open(QWidget *context, QWidget *content, const QString &objectName, int maximumWidth)
{
    auto *sheet = new BottomSheet(context, content);
    if (!objectName.isEmpty())
        sheet->setObjectName(objectName);
    // Set before present(), so that the sheet is laid out with the caller's limit.
    sheet->_maximumWidth = maximumWidth;
    sheet->present();
    return sheet;
}

// Example: in an 800 by 600 window with the limit 640 and content 300 high, the panel is 640 by
// 336 at x 80 and y 264, plus the drag offset.
void BottomSheet::layoutPanel()
{
    const int w = qMin(width(), _maximumWidth);
    // Styled sizes (button heights from the style sheet) exist only once polished.
    _content->ensurePolished();
    for (QWidget *child : _content->findChildren<QWidget *>())
        child->ensurePolished();
    // A height of -1 means that the content has no height for this width, and the size hints stand
    // in.
    int contentHeight = _content->hasHeightForWidth() ? _content->heightForWidth(w) : -1;
    if (contentHeight < 0)
        contentHeight = qMax(_content->sizeHint().height(), _content->minimumSizeHint().height());
    contentHeight = qMax(contentHeight, _content->minimumHeight());
    // A layout that wraps to the width knows the height best, so its figure replaces the one found
    // above.
    if (auto *layout = _content->layout(); layout && layout->hasHeightForWidth())
        contentHeight = layout->totalHeightForWidth(w);
    const int h = qMin(height(), handleAreaHeight + contentHeight);
    // The scroll area judges the fit by size hints, which can be a line off for
    // wrapped text; we know the measured height, so decide here.
    _scroll->setVerticalScrollBarPolicy(handleAreaHeight + contentHeight <= height() ? Qt::ScrollBarAlwaysOff
                                                                                     : Qt::ScrollBarAsNeeded);
    _panel->setGeometry((width() - w) / 2, height() - h + _dragOffset, w, h);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Content that grows or shrinks while the sheet is open resizes the panel with it.
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        layoutPanel();
    return Overlay::eventFilter(watched, event);
}

void BottomSheet::dragBy(int dy)
{
    if (isBlocked())
        return;
    _dragOffset = dy;
    layoutPanel();
}

void BottomSheet::endDrag()
{
    // More than a third of the panel's height dismisses: with a panel 336 high the limit is 112,
    // so 113 closes the sheet and 112 lets it spring back.
    const bool farEnough = _dragOffset > _panel->height() / 3;
    // Cleared before either outcome, so that any later layout puts the panel at its resting place.
    _dragOffset = 0;
    if (farEnough && !isBlocked()) {
        dismiss();
        return;
    }
    layoutPanel();
}

QWidget *BottomSheet::panel() const { return _panel; }

QWidget *BottomSheet::sheetPanel() const { return _panel; }

} // namespace halvo
