#include "design/LazyRows.h"

#include <QEvent>
#include <QScrollBar>

namespace halvo {

namespace {

// A row may go while its own click is being handled (a folder row opens its
// folder, a tick changes the list), so it is hidden now and deleted once the
// event is done.
void drop(QWidget *row)
{
    row->hide();
    row->setObjectName(QString());
    row->deleteLater();
}

} // namespace

LazyRows::LazyRows(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void LazyRows::setRows(int count, int rowHeight, Factory factory, From from)
{
    for (QWidget *widget : std::as_const(_live))
        drop(widget);
    _live.clear();
    _count = qMax(0, count);
    _rowHeight = qMax(1, rowHeight);
    _factory = std::move(factory);
    if (from == From::top) {
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    }
    _place();
}

void LazyRows::setContentWidth(int width)
{
    _contentWidth = qMax(0, width);
    _place();
}

void LazyRows::scrollToRow(int row)
{
    const int top = row * _rowHeight;
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + _rowHeight > bar->value() + viewport()->height())
        bar->setValue(top + _rowHeight - viewport()->height());
}

void LazyRows::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _place();
}

void LazyRows::scrollContentsBy(int, int)
{
    _place();
}

bool LazyRows::viewportEvent(QEvent *event)
{
    // The rows are widgets of their own; the viewport has nothing to paint.
    if (event->type() == QEvent::Paint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

void LazyRows::_place()
{
    const int viewHeight = viewport()->height();
    const int viewWidth = viewport()->width();
    const qint64 total = qint64(_count) * _rowHeight;
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, int(qMax<qint64>(0, total - viewHeight)));
    vertical->setPageStep(viewHeight);
    vertical->setSingleStep(_rowHeight);
    const int width = qMax(viewWidth, _contentWidth);
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, qMax(0, width - viewWidth));
    horizontal->setPageStep(viewWidth);
    horizontal->setSingleStep(20);

    const int offset = vertical->value();
    const int first = _count == 0 ? 0 : qBound(0, offset / _rowHeight, _count - 1);
    const int last = _count == 0 ? -1 : qMin(_count - 1, (offset + viewHeight) / _rowHeight);
    for (auto it = _live.begin(); it != _live.end();) {
        if (it.key() < first || it.key() > last) {
            drop(it.value());
            it = _live.erase(it);
        } else {
            ++it;
        }
    }
    if (!_factory)
        return;
    for (int row = first; row <= last; ++row) {
        QWidget *widget = _live.value(row);
        if (!widget) {
            widget = _factory(row, viewport());
            if (!widget)
                continue;
            _live.insert(row, widget);
        }
        widget->setGeometry(-horizontal->value(), row * _rowHeight - offset, width, _rowHeight);
        widget->show();
    }
}

} // namespace halvo
