/*
 * Splits a text into rows and lets the user select and copy across them. The constructor records
 * where each row starts in the content, and LazyRows gets a callback that builds a row widget from
 * its number. Mouse events become places (row and shown column), select() stores two of them and
 * repaints, and the rows ask the view which of their columns to highlight. Copying maps the places
 * back to offsets in the content, so it doesn't depend on which row widgets exist.
 */
#include "design/PreviewText.h"

#include "application/rules/WorkspaceRules.h"
#include "design/TextBinding.h"
#include "design/Theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace halvo {

namespace {

// One line of the preview. It only paints: the view takes every click and
// drag, also those that start on a row that scrolls away during the drag.
class PreviewLineRow : public QWidget {
public:
    PreviewLineRow(const PreviewText *view, int line, QWidget *parent) : QWidget(parent), _view(view), _line(line)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _layout.setText(view->shownLine(line));
        _layout.setFont(view->lineFont());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        _layout.setTextOption(option);
        _layout.beginLayout();
        QTextLine first = _layout.createLine();
        first.setLineWidth(1e6);
        _layout.endLayout();
    }

    // The column nearest to `x` in the row's own coordinates.
    qsizetype columnAt(qreal x) const
    {
        // Takes off the indent that paintEvent() adds when drawing; the two have to match, or
        // clicks land beside the character.
        return _layout.lineAt(0).xToCursor(x - PreviewText::indent, QTextLine::CursorBetweenCharacters);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setPen(themeColor(ColorRole::onSurface));
        QList<QTextLayout::FormatRange> selected;
        // Read afresh at each paint: the row keeps no selection of its own, so a repaint is enough
        // to show a new one.
        const auto [from, to] = _view->selectedColumns(_line);
        if (to > from) {
            QTextLayout::FormatRange range;
            range.start = int(from);
            range.length = int(to - from);
            range.format.setBackground(themeColor(ColorRole::primary));
            range.format.setForeground(themeColor(ColorRole::onPrimary));
            selected.append(range);
        }
        const qreal top = (height() - _layout.lineAt(0).height()) / 2;
        _layout.draw(&painter, QPointF(PreviewText::indent, top), selected, QRectF(event->rect()));
    }

private:
    const PreviewText *_view;
    int _line;
    QTextLayout _layout;
};

} // namespace

PreviewText::PreviewText(const QString &content, QWidget *parent) : PreviewText(content, Look(), parent) {}

PreviewText::PreviewText(const QString &content, const Look &look, QWidget *parent)
    : LazyRows(parent), _content(content), _look(look)
{
    // Even an empty text has one row, so lineCount() - 1 is a valid row throughout. "a\nb" gives
    // the starts 0 and 2.
    _starts.push_back(0);
    if (_look.longLines == LongLines::cut) {
        for (qsizetype at = _content.indexOf(u'\n'); at >= 0; at = _content.indexOf(u'\n', at + 1))
            _starts.push_back(at + 1);
    } else {
        // A row that reaches the limit goes on in the next one, never
        // between the two halves of a character.
        qsizetype run = 0;
        // A line of 9,000 plain characters gets rows at 0, 4,000 and 8,000. A high surrogate at
        // column 3,999 starts the next row instead, keeping its pair together. The break is tested
        // before the limit, so a line of exactly 4,000 characters brings no empty row after it.
        for (qsizetype at = 0; at < _content.size(); ++at) {
            const QChar c = _content.at(at);
            if (c == u'\n') {
                _starts.push_back(at + 1);
                run = 0;
                continue;
            }
            if (run >= carriedOnLimit || (run == carriedOnLimit - 1 && c.isHighSurrogate())) {
                _starts.push_back(at);
                run = 0;
            }
            ++run;
        }
    }

    _font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    _font.setPixelSize(_look.pixelSize);
    // 13 pixels times 1.5 is 19.5, rounded to 20. At least 1, because _placeAt() divides by it.
    _lineHeight = qMax(1, qRound(_look.pixelSize * _look.lineHeight));
    qsizetype longest = 0;
    // Measured from the row bounds alone, without building strings. The cap keeps one huge line
    // from stretching the scroll range far beyond its cut form.
    for (int line = 0; line < lineCount(); ++line)
        longest = qMax(longest, qMin(_end(line) - _starts[size_t(line)], previewLineLimit + 2));

    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    if (_look.fitHeight > 0) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Rows that fit, with room for a sideways bar, never show an upright
        // one, not even for a moment while the view is being laid out.
        if (qint64(lineCount()) * _lineHeight + horizontalScrollBar()->sizeHint().height() <= _look.fitHeight)
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The callback reads the starts, the look and the font, so they are set before it is handed
    // over.
    setRows(lineCount(), _lineHeight, [this](int line, QWidget *parent) -> QWidget * {
        auto *row = new PreviewLineRow(this, line, parent);
        row->setObjectName(QStringLiteral("preview-line-%1").arg(line));
        return row;
    });
    const QFontMetrics metrics(_font);
    // An estimate that spares laying out every row: in a monospace font one advance stands for
    // all. With an 8 pixel "m", 100 characters give 840.
    _textWidth = int(longest) * metrics.horizontalAdvance(QLatin1Char('m')) + 40;
    setContentWidth(_textWidth);
}

int PreviewText::heightForWidth(int width) const
{
    if (_look.fitHeight <= 0)
        return LazyRows::heightForWidth(width);
    // Counted in 64 bits, as rows times height can pass the range of int in a very long text.
    const qint64 rows = qint64(lineCount()) * _lineHeight;
    const bool scrolls = rows > _look.fitHeight;
    // An upright bar narrows the view, and that alone can make the longest line too wide for it.
    const int view = width - (scrolls ? verticalScrollBar()->sizeHint().width() : 0);
    // A line wider than the view brings the sideways scroll bar below the rows.
    const int below = _textWidth > view ? horizontalScrollBar()->sizeHint().height() : 0;
    return int(qMin<qint64>(_look.fitHeight, rows + below + 2 * frameWidth()));
}

QSize PreviewText::sizeHint() const
{
    const QSize hint = LazyRows::sizeHint();
    if (_look.fitHeight <= 0)
        return hint;
    // At a width this large the sideways bar adds no height unless the text is wider still.
    return {hint.width(), heightForWidth(QWIDGETSIZE_MAX / 2)};
}

// The result points into _content, which doesn't change after construction, so no text is copied.
QStringView PreviewText::_line(int line) const
{
    const qsizetype start = _starts[size_t(line)];
    return QStringView(_content).mid(start, _end(line) - start);
}

// A row ends at its line's break, or where the next row carries it on.
qsizetype PreviewText::_end(int line) const
{
    if (size_t(line) + 1 >= _starts.size())
        return _content.size();
    const qsizetype next = _starts[size_t(line) + 1];
    // In "a\nb" the next row starts at 2 with a break before it, so row 0 ends at 1. A row carried
    // on at 4,000 has no break there and ends at 4,000 itself. Starts only grow from 0, so next -
    // 1 is a valid index.
    return _content.at(next - 1) == u'\n' ? next - 1 : next;
}

QString PreviewText::shownLine(int line) const
{
    if (_look.longLines == LongLines::carriedOn)
        return _line(line).toString();
    // One character past the limit is enough to know that the line is cut.
    return previewLine(_line(line).left(previewLineLimit + 1).toString());
}

// Turns a shown column into a content offset, limited to the row: in "ab\ncd" the place {1, 1} is
// 3 + 1 = 4, and {0, 9} is 2.
qsizetype PreviewText::_offset(Place place) const
{
    const QStringView line = _line(place.line);
    qsizetype column = qBound<qsizetype>(0, place.column, line.size());
    // A place in the mark of a cut line, or after it, stands for the line's end.
    if (_look.longLines == LongLines::cut && line.size() > previewLineLimit
        && place.column > shownLine(place.line).size() - 2)
        column = line.size();
    return _starts[size_t(place.line)] + column;
}

void PreviewText::select(Place anchor, Place caret)
{
    // A drag that stays on the same character neither repaints nor emits the signal.
    if (anchor == _anchor && caret == _caret)
        return;
    // The anchor stays where the selection began and the caret may lie before it; readers put the
    // two in order themselves.
    _anchor = anchor;
    _caret = caret;
    viewport()->update();
    emit selectionChanged();
}

void PreviewText::selectAll()
{
    const int last = lineCount() - 1;
    // The end is a shown column; on a cut row _offset() takes it to the real end of the line.
    select({0, 0}, {last, shownLine(last).size()});
}

QString PreviewText::selectedText() const
{
    // Places compare by row, then column, so a drag upwards from {2, 5} to {0, 3} yields {0, 3}
    // first. The breaks between the rows are part of the copied range.
    const auto [first, last] = std::minmax(_anchor, _caret);
    const qsizetype from = _offset(first);
    return _content.mid(from, _offset(last) - from);
}

std::pair<qsizetype, qsizetype> PreviewText::selectedColumns(int line) const
{
    // For a selection from {0, 3} to {2, 5}, row 0 gives column 3 to its end, row 1 all its
    // columns and row 2 the columns 0 to 5.
    const auto [first, last] = std::minmax(_anchor, _caret);
    if (first == last || line < first.line || line > last.line)
        return {0, 0};
    const qsizetype from = line == first.line ? first.column : 0;
    const qsizetype to = line == last.line ? last.column : shownLine(line).size();
    return {from, to};
}

void PreviewText::copy() const
{
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

PreviewText::Place PreviewText::_placeAt(QPoint point) const
{
    // The point is relative to the viewport, so the scroll position is added: y 45 scrolled by 100
    // in rows of 20 is 145, row 7. Above the rows counts as the start of the text, below them as
    // its end.
    const qint64 y = qint64(point.y()) + verticalScrollBar()->value();
    if (y < 0)
        return {0, 0};
    if (y >= qint64(lineCount()) * _lineHeight) {
        const int last = lineCount() - 1;
        return {last, shownLine(last).size()};
    }
    const int line = int(y / _lineHeight);
    const auto *row = dynamic_cast<const PreviewLineRow *>(rowWidget(line));
    // Only a row widget has the layout that finds a column; without one the place is the row's
    // start.
    const qsizetype column = row ? row->columnAt(point.x() + horizontalScrollBar()->value()) : 0;
    return {line, column};
}

void PreviewText::_dragTo(QPoint point)
{
    // Past an edge of the view the drag scrolls on that way.
    QScrollBar *vertical = verticalScrollBar();
    if (point.y() < 0)
        vertical->setValue(vertical->value() - _lineHeight);
    else if (point.y() >= viewport()->height())
        vertical->setValue(vertical->value() + _lineHeight);
    QScrollBar *horizontal = horizontalScrollBar();
    if (point.x() < 0)
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
    else if (point.x() >= viewport()->width())
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
    // Comes after the scrolling, as _placeAt() reads the new scroll values and the selection then
    // reaches into the rows just uncovered.
    select(_anchor, _placeAt(point));
}

void PreviewText::_showMenu(QPoint globalPoint)
{
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu lives on the heap and frees itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(Text("Copy", "Kopieren")(), this, &PreviewText::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction *all = menu->addAction(Text("Select all", "Alles auswählen")(), this, &PreviewText::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu->popup(globalPoint);
}

bool PreviewText::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        setFocus(Qt::MouseFocusReason);
        const Place place = _placeAt(mouse->position().toPoint());
        // Shift keeps the old anchor and extends to the click. A plain click puts both ends in one
        // place, which clears the selection.
        select(mouse->modifiers() & Qt::ShiftModifier ? _anchor : place, place);
        _dragging = true;
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The button is checked as well, so a drag whose release never arrived doesn't go on
        // selecting.
        if (_dragging && (mouse->buttons() & Qt::LeftButton))
            _dragTo(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !_dragging)
            break;
        _dragging = false;
        QClipboard *clipboard = QGuiApplication::clipboard();
        // On platforms with a separate mouse selection, such as X11, the finished selection goes
        // there too; the ordinary clipboard is left alone.
        if (hasSelection() && clipboard->supportsSelection())
            clipboard->setText(selectedText(), QClipboard::Selection);
        return true;
    }
    case QEvent::ContextMenu:
        _showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    default:
        break;
    }
    return LazyRows::viewportEvent(event);
}

void PreviewText::keyPressEvent(QKeyEvent *event)
{
    // Compares with the platform's own bindings for copying; keys not handled here go on to
    // LazyRows.
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    LazyRows::keyPressEvent(event);
}

} // namespace halvo
