#include "markdown/MarkdownMessage.h"

#include "design/MessageBar.h"
#include "l10n/Language.h"
#include "design/ExternalLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QMouseEvent>
#include <QWheelEvent>

#include <QElapsedTimer>

#include <utility>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace halvo {

using markdown::Decoration;
using namespace std::chrono_literals;

namespace {

// A text longer than this, or of more lines, is built a slice at a time; a
// shorter one, as every usual reply, at once.
constexpr qsizetype slicedLength = 16 * 1024;
constexpr qsizetype slicedLines = 400;
// What one slice may take, building and layout together, and the building
// time of the first (whose layout comes when the view is measured).
constexpr auto sliceTarget = 40ms;
constexpr auto firstSliceBuild = 10ms;

bool buildsInSlices(const QString &content)
{
    return content.size() > slicedLength || content.count(u'\n') > slicedLines;
}

} // namespace

MarkdownMessage::MarkdownMessage(const QString &content, const TextStyle &style, bool markdown,
                                 AppLinkHandler onAppLink, QWidget *parent)
    : QTextBrowser(parent), _document(new markdown::InertTextDocument(this)), _builder(_document),
      _onAppLink(std::move(onAppLink)), _sliceBudget(firstSliceBuild)
{
    setDocument(_document);
    _builder.setMarkdown(markdown);
    _builder.setStyle(style);
    _builder.setAppLinksLive(bool(_onAppLink));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    viewport()->setPalette(transparent);
    // The app's style sheet dresses text fields with a box and inner space; a
    // message is bare text on its bubble.
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; padding: 0px; margin: 0px; }"));
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownMessage::activateLink);
    // The message is as tall as its text shows, which can end a little above
    // the end of the document's layout (the line height's share below its
    // last line): selecting to the end must not scroll the text by that much.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { verticalScrollBar()->setRange(0, 0); });
    // The text view answers every change of the document's size by setting
    // its scroll bars' ranges (taken back at once above) and posting layout
    // requests for them: work at every token of a streamed reply, for scroll
    // bars that never show. The height reaches whatever holds the view
    // through updateGeometry() and heightForWidth().
    disconnect(_document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, nullptr, nullptr);
    _builtWith = currentTheme().colors.onSurface;
    // The text runs across exactly the view's width (the default leaves room
    // for a scroll bar that a message never shows).
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // No layout until the view knows the width it is shown at: a document
    // without a page size is built but not laid out.
    _document->setPageSize(QSizeF(0, 0));
    setTextCursor(startCursor());
    _moreSlices.setSingleShot(true);
    _moreSlices.setInterval(0);
    connect(&_moreSlices, &QTimer::timeout, this, &MarkdownMessage::buildMore);
    _builder.setContent(content, firstSlice(content));
    contentChanged();
}

QDeadlineTimer MarkdownMessage::firstSlice(const QString &content)
{
    if (!buildsInSlices(content))
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(firstSliceBuild, Qt::PreciseTimer);
}

void MarkdownMessage::buildMore()
{
    QElapsedTimer clock;
    clock.start();
    _builder.buildMore(QDeadlineTimer(_sliceBudget, Qt::PreciseTimer));
    // The slice's layout is done here, where its time is known, rather than
    // when the window next measures the view.
    if (_document->textWidth() > 0)
        _document->size();
    // The layout of what was built takes a multiple of the building (several
    // times for tables): the next slice builds for as long as makes the
    // whole slice take its target.
    const auto all = std::chrono::nanoseconds(clock.nsecsElapsed());
    if (all.count() > 0) {
        const auto next = std::chrono::nanoseconds(qint64(double(_sliceBudget.count()) * double(sliceTarget / 1ns)
                                                          / double(all.count())));
        _sliceBudget = std::clamp<std::chrono::nanoseconds>(next, 500us, std::min<std::chrono::nanoseconds>(
                                                                               2 * _sliceBudget, sliceTarget));
    }
    contentChanged();
    emit grew();
}

QTextCursor MarkdownMessage::startCursor() const
{
    // Text added after it leaves it alone, so a growing reply moves it only
    // when its document was rebuilt from the start.
    return QTextCursor(_document);
}

QString MarkdownMessage::openFailedText()
{
    return tx("The link could not be opened in the browser.", "Der Link konnte nicht im Browser geöffnet werden.");
}

void MarkdownMessage::setContent(const QString &content)
{
    if (content == _builder.content())
        return;
    _builder.setContent(content, buildsInSlices(content) ? QDeadlineTimer(_sliceBudget, Qt::PreciseTimer)
                                                   : QDeadlineTimer(QDeadlineTimer::Forever));
    contentChanged();
}

void MarkdownMessage::setStreaming(bool streaming)
{
    if (_builder.setGrowing(streaming, firstSlice(_builder.content())))
        contentChanged();
}

void MarkdownMessage::setTextStyle(const TextStyle &style)
{
    _builder.setStyle(style);
    _builder.rebuild(firstSlice(_builder.content()));
    contentChanged();
}

void MarkdownMessage::contentChanged()
{
    // A cursor that the user moved without selecting goes back to the start.
    if (!textCursor().hasSelection() && textCursor().position() != 0)
        setTextCursor(startCursor());
    verticalScrollBar()->setValue(0);
    _measuredWidth = -1;
    updateGeometry();
    viewport()->update();
    if (!_builder.complete())
        _moreSlices.start();
}

void MarkdownMessage::activateLink(const QUrl &url)
{
    if (markdown::isAppLink(url)) {
        if (_onAppLink)
            _onAppLink(url);
        return;
    }
    if (markdown::isWebLink(url))
        openInBrowser(url);
}

QCoro::Task<void> MarkdownMessage::openInBrowser(QUrl url)
{
    QPointer<MarkdownMessage> self(this);
    const bool opened = co_await openExternally(this, std::move(url));
    if (!opened && self && self->isVisible())
        showMessageBar(self, openFailedText());
}

void MarkdownMessage::layOutAt(int width) const
{
    // Setting the width lays the whole document out again even when it is the
    // same, so it is set only when it differs: a growing reply is then laid
    // out from its change on, not from the top at every token. The view's own
    // wrap width goes with it, since the view lays its document out again at
    // that width whenever it sees a reason to.
    width = qMax(1, width);
    // Polishing sets the font from the style sheets, and a new font lays the
    // whole document out again: it comes first, so that the layout made here
    // is the one that is shown.
    ensurePolished();
    if (_document->textWidth() != qreal(width) || lineWrapColumnOrWidth() != width)
        const_cast<MarkdownMessage *>(this)->setLineWrapColumnOrWidth(width);
}

int MarkdownMessage::heightForWidth(int width) const
{
    if (width != _measuredWidth || _document->textWidth() != qreal(qMax(1, width))) {
        // Measure on the document itself: its layout at this width is then
        // already done when the view takes the width.
        layOutAt(width);
        _measuredHeight = qMax(0, int(std::ceil(_document->size().height() + _builder.spaceAtBottom())));
        _measuredWidth = width;
    }
    return _measuredHeight;
}

QSize MarkdownMessage::sizeHint() const
{
    // A view that was never given a size has Qt's placeholder width; the
    // height for it would be a layout at a width that is never shown.
    const int width = testAttribute(Qt::WA_Resized) && this->width() > 1 ? this->width() : 480;
    return {width, heightForWidth(width)};
}

QSize MarkdownMessage::minimumSizeHint() const { return {0, 0}; }

QVariant MarkdownMessage::loadResource(int, const QUrl &) { return {}; }

QMimeData *MarkdownMessage::createMimeDataFromSelection() const
{
    QMimeData *data = copySelection();
    const QTextCursor selection = textCursor();
    if (_builder.complete() || selection.selectionEnd() < _document->characterCount() - 1)
        return data;
    // A long text is still being built: a selection that runs to the end of
    // what is built (select all, or a drag to the end) takes the rest of the
    // text with it, as it would once the whole text is in.
    QString text = data ? data->text() : QString();
    delete data;
    QString rest = _builder.unbuiltText();
    rest.replace(QChar::LineSeparator, u'\n');
    rest.replace(QChar::Nbsp, u' ');
    text += rest;
    auto *plain = new QMimeData;
    plain->setText(text);
    return plain;
}

QMimeData *MarkdownMessage::copySelection() const
{
    if (_builder.pieced())
        return copyPieced();
    QMimeData *data = QTextBrowser::createMimeDataFromSelection();
    if (!_builder.continued() && !(data && data->text().contains(QChar(markdown::breakOpportunity))))
        return data;
    // The breaks that the document put into very long lines are not the
    // text's: a line that goes on in the next line of the document is copied
    // as one, without the invisible breaks.
    delete data;
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString text;
    for (QTextBlock block = _document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start && !markdown::continuesLine(block))
            text += u'\n';
        const int from = qMax(start, block.position()) - block.position();
        const int to = qMin(end, block.position() + block.length() - 1) - block.position();
        text += block.text().mid(from, to - from);
    }
    text.remove(QChar(markdown::breakOpportunity));
    text.replace(QChar::LineSeparator, u'\n');
    auto *plain = new QMimeData;
    plain->setText(text);
    return plain;
}

QMimeData *MarkdownMessage::copyPieced() const
{
    // A long table stands in the document in pieces, with a hidden line
    // between each two: the text is copied as the document holds it (a line
    // break for every end of a line, cell or table), without those lines and
    // the breaks that long lines were given.
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const QString raw = _document->toRawText();
    QString text;
    text.reserve(end - start);
    for (QTextBlock block = _document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int last = block.position() + block.length() - 1;
        for (int at = qMax(start, block.position()); at < qMin(end, last + 1) && at < raw.size(); ++at) {
            if (at < last && raw[at] == QChar::ObjectReplacementCharacter) {
                // A piece of a long table copies as its cells.
                QTextCursor piece(_document);
                piece.setPosition(at + 1);
                text += _builder.pieceText(piece.charFormat());
                continue;
            }
            if (at < last) {
                text += raw[at];
                continue;
            }
            const QTextBlock next = block.next();
            if (!markdown::isTableSeam(block) && !(next.isValid() && markdown::continuesLine(next)))
                text += u'\n';
        }
    }
    text.remove(QChar(markdown::breakOpportunity));
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    auto *plain = new QMimeData;
    plain->setText(text);
    return plain;
}

QString MarkdownMessage::pieceAnchorAt(QPoint inViewport) const
{
    if (!_builder.pieced())
        return {};
    const QPointF at = QPointF(inViewport) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout *layout = _document->documentLayout();
    const int position = layout->hitTest(at, Qt::FuzzyHit);
    if (position < 0)
        return {};
    const QTextBlock line = _document->findBlock(position);
    if (!line.isVisible() || line.text() != QString(QChar::ObjectReplacementCharacter))
        return {};
    const QRectF box = layout->blockBoundingRect(line);
    if (!box.contains(at))
        return {};
    QTextCursor piece(_document);
    piece.setPosition(line.position() + 1);
    if (!markdown::TableObject::isPiece(piece.charFormat()))
        return {};
    return _builder.pieceAnchorAt(piece.charFormat(), at - box.topLeft());
}

void MarkdownMessage::mouseMoveEvent(QMouseEvent *event)
{
    QTextBrowser::mouseMoveEvent(event);
    // The text view knows no link in a piece of a long table, which it
    // sees as one character: the hand shows over one all the same.
    const bool overLink = !pieceAnchorAt(event->position().toPoint()).isEmpty();
    if (overLink)
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (_handOverPiece)
        viewport()->unsetCursor();
    _handOverPiece = overLink;
}

void MarkdownMessage::mousePressEvent(QMouseEvent *event)
{
    _pressedPieceLink = event->button() == Qt::LeftButton ? pieceAnchorAt(event->position().toPoint()) : QString();
    QTextBrowser::mousePressEvent(event);
}

void MarkdownMessage::mouseReleaseEvent(QMouseEvent *event)
{
    QTextBrowser::mouseReleaseEvent(event);
    const QString pressed = std::exchange(_pressedPieceLink, QString());
    // A click, not the end of a drag that selected text.
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && !textCursor().hasSelection()
        && pieceAnchorAt(event->position().toPoint()) == pressed)
        activateLink(QUrl(pressed));
}

void MarkdownMessage::resizeEvent(QResizeEvent *event)
{
    layOutAt(viewport()->width());
    QTextBrowser::resizeEvent(event);
}

void MarkdownMessage::wheelEvent(QWheelEvent *event)
{
    // The message never scrolls by itself; the list around it does.
    event->ignore();
}

void MarkdownMessage::changeEvent(QEvent *event)
{
    // The text view hands every font change to the document, which then lays
    // itself out again from the top even when the font is the one it has.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        && font() == _document->defaultFont())
        QAbstractScrollArea::changeEvent(event);
    else
        QTextBrowser::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        && currentTheme().colors.onSurface != _builtWith) {
        _builtWith = currentTheme().colors.onSurface;
        _builder.rebuild(firstSlice(_builder.content()));
        contentChanged();
    }
}

void MarkdownMessage::paintEvent(QPaintEvent *event)
{
    paintDecorations(event->rect());
    if (_builder.pieced()) {
        // The pieces of a long table show a selection as the text view shows
        // it in the rest of the text.
        const QTextCursor cursor = textCursor();
        QTextCharFormat selected;
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selected.setBackground(palette().brush(group, QPalette::Highlight));
        selected.setForeground(palette().brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selected.setProperty(QTextFormat::FullWidthSelection, true);
        _builder.setPieceSelection(cursor.selectionStart(), cursor.hasSelection() ? cursor.selectionEnd() : 0, selected);
    }
    QTextBrowser::paintEvent(event);
}

void MarkdownMessage::paintDecorations(const QRect &area)
{
    const ColorScheme &colors = currentTheme().colors;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const qreal width = _document->textWidth() > 0 ? _document->textWidth() : viewport()->width();
    // Only the lines near the area are looked at (a long text has many): from
    // the line before the area's first, or the start of its code box.
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF shown = QRectF(area).translated(offset);
    QAbstractTextDocumentLayout *layout = _document->documentLayout();
    QTextBlock start = _document->findBlock(qMax(0, layout->hitTest(QPointF(0, shown.top()), Qt::FuzzyHit)));
    if (start.previous().isValid())
        start = start.previous();
    while (start.previous().isValid() && markdown::decorationOf(start) == Decoration::codeLine)
        start = start.previous();
    for (QTextBlock block = start; block.isValid(); block = block.next()) {
        if (block.isVisible() && layout->blockBoundingRect(block).top() > shown.bottom() + 16)
            break;
        const Decoration decoration = markdown::decorationOf(block);
        if (decoration == Decoration::none || !block.isVisible() || block.layout()->lineCount() == 0)
            continue;
        // A code box ends with the last of the lines that follow its first.
        QTextBlock end = block;
        if (decoration == Decoration::codeBox) {
            while (end.next().isValid() && markdown::decorationOf(end.next()) == Decoration::codeLine
                   && end.next().layout()->lineCount() > 0)
                end = end.next();
        }
        const QTextLine first = block.layout()->lineAt(0);
        const QTextLine last = end.layout()->lineAt(end.layout()->lineCount() - 1);
        const qreal linesTop = block.layout()->position().y() + first.y();
        const qreal linesBottom = end.layout()->position().y() + last.y() + last.height();
        const qreal above = markdown::paddingAbove(block);
        const qreal below = markdown::paddingBelow(end);
        switch (decoration) {
        case Decoration::codeBox: {
            QPainterPath box;
            box.addRoundedRect(QRectF(0, linesTop - above, width, linesBottom - linesTop + above + below), 8, 8);
            painter.fillPath(box, colors.surfaceContainerHighest);
            break;
        }
        case Decoration::quoteLine:
            painter.fillRect(QRectF(0, linesTop - above, 2, linesBottom - linesTop + above + below), colors.outline);
            break;
        case Decoration::rule:
            painter.fillRect(QRectF(0, std::floor((linesTop + linesBottom) / 2), width, 1), colors.outlineVariant);
            break;
        case Decoration::none:
        case Decoration::codeLine: break;
        }
    }
}

} // namespace halvo
