/*
 * Builds the two kinds of row that the workspace lists show: an entry of a folder and a logged
 * tool call. A file row keeps no progress of its own. It reads the shared WorkspaceRowState, calls
 * that state's functions on a tap, and updates its marks only when refresh is called after the
 * state changed. An execution row keeps a copy of its call, starts closed and builds its details
 * once, at the first expansion. It emits expandedChanged only for a click on its header, so an
 * owner can expand a row in code without being called back.
 */
#include "features/workspace/WorkspaceRows.h"

#include "design/CardPainter.h"
#include "design/CompactRow.h"
#include "design/GlyphButton.h"
#include "design/IconView.h"
#include "design/PreviewText.h"
#include "design/ProgressRing.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

// Files and unknown kinds share the document icon through the default case.
QString glyphOf(WorkspaceEntry::Kind kind)
{
    switch (kind) {
    case WorkspaceEntry::Kind::directory:
        return QStringLiteral("folder");
    case WorkspaceEntry::Kind::link:
        return QStringLiteral("link_off");
    default:
        return QStringLiteral("description");
    }
}

// Every kind other than directory and link is described by its size. The size is copied into the
// function because the Text may be evaluated after the entry is gone, and tx then picks the unit
// at each evaluation.
Text subtitleOf(const WorkspaceEntry &entry)
{
    switch (entry.kind) {
    case WorkspaceEntry::Kind::directory:
        return {"Folder", "Ordner"};
    case WorkspaceEntry::Kind::link:
        return {"Link · preview blocked", "Verknüpfung · Vorschau gesperrt"};
    default: {
        const QString size = entry.size;
        return Text([size] { return size + tx(" bytes", " Bytes"); });
    }
    }
}

QFont monospace(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

// The title shows two lines at most; the command above the output is cut
// where no one reads on.
constexpr int titleShownLimit = 1000;
// Both limits cut only what is displayed; the row's copy of the call keeps the full text.
constexpr int commandShownLimit = 10000;
// The output's box: as tall as its lines, at most this; it scrolls beyond.
constexpr int outputMaxHeight = 320;
// Applied on all four sides of the output frame, so it is taken off outputMaxHeight twice when the
// text inside gets its own limit.
constexpr int outputPadding = 10;

// The frame around a call's output: the fields' surface and outline.
class ExecutionOutputFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        CardLook look;
        look.fill = themeColor(ColorRole::surface);
        look.outline = themeColor(ColorRole::outlineVariant);
        look.radius = 12;
        paintCard(painter, QRectF(rect()), look);
    }
};

// Draws a one pixel line in the widget's lowest pixel row, from 16 pixels in up to the right edge:
// a widget 400 wide and 64 high gets x 16 to 399 at y 63. It opens a painter on the widget, so
// call it only from that widget's paintEvent.
void paintDivider(QWidget *widget)
{
    QPainter painter(widget);
    painter.fillRect(QRect(16, widget->height() - 1, widget->width() - 16, 1), themeColor(ColorRole::outlineVariant));
}

// The header of an execution row: the whole strip is one button.
class PlainButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so the class could not be created without
    // this override. The icon and the texts are child widgets and draw themselves on top of the
    // highlight.
    void paintEvent(QPaintEvent *) override { paintRowHighlight(this, 0.05); }
};

} // namespace

// --- File row ---------------------------------------------------------------------

WorkspaceFileRow::WorkspaceFileRow(const WorkspaceEntry &entry, const QString &path,
                                   std::shared_ptr<WorkspaceRowState> state, QWidget *parent)
    : QAbstractButton(parent), _entry(entry), _path(path), _state(std::move(state))
{
    setObjectName(QStringLiteral("workspace-entry-") + path);
    setAccessibleName(entry.name);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(height);
    // Links and unknown kinds keep the arrow cursor, and the click handler below tests the same
    // flag, so the look and the behaviour of a row agree.
    const bool opens = entry.kind == WorkspaceEntry::Kind::directory || entry.kind == WorkspaceEntry::Kind::file;
    setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(14);

    auto *leading = new QWidget(this);
    leading->setFixedSize(24, 24);
    // The order of adding matters: the icon becomes index 0 and the ring index 1, and refresh
    // switches between them by these numbers.
    _leading = new QStackedLayout(leading);
    _leading->addWidget(new IconView(glyphOf(entry.kind), 24, ColorRole::primary, leading));
    _ring = new ProgressRing(18, ColorRole::primary, leading);
    _ring->setObjectName(QStringLiteral("workspace-opening-ring"));
    _leading->addWidget(_ring);
    row->addWidget(leading);

    // The name and what it is stand together in the middle of the row.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    auto *title = new ThemedLabel(entry.name, currentTheme().text.bodyLarge, this);
    title->setObjectName(QStringLiteral("workspace-entry-title"));
    title->setSingleLine(true);
    texts->addWidget(title);
    auto *subtitle = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    subtitle->setObjectName(QStringLiteral("workspace-entry-subtitle"));
    subtitle->setSingleLine(true);
    bindText(subtitle, subtitleOf(entry));
    texts->addWidget(subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    if (entry.kind == WorkspaceEntry::Kind::directory) {
        _download = GlyphButton::make(this, QStringLiteral("folder_zip"), QStringLiteral("workspace-zip-") + path,
                                      {"Download folder as ZIP", "Ordner als ZIP herunterladen"}, 20, 40,
                                      GlyphButton::Feel::standard);
        // The function is looked up in the shared state at the click, not when the row is made,
        // and an empty one is skipped. The true asks for an archive; the file button below passes
        // false.
        connect(_download, &QAbstractButton::clicked, this, [this] {
            if (_state->download)
                _state->download(_path, true);
        });
        row->addWidget(_download);
        row->addWidget(new IconView(QStringLiteral("chevron_right"), 20, ColorRole::onSurfaceVariant, this));
    } else if (entry.kind == WorkspaceEntry::Kind::file) {
        _download = GlyphButton::make(this, QStringLiteral("download"), QStringLiteral("workspace-download-") + path,
                                      {"Download file", "Datei herunterladen"}, 20, 40, GlyphButton::Feel::standard);
        connect(_download, &QAbstractButton::clicked, this, [this] {
            if (_state->download)
                _state->download(_path, false);
        });
        row->addWidget(_download);
    }

    connect(this, &QAbstractButton::clicked, this, [this, opens] {
        // While a preview is being prepared, no row opens anything.
        if (opens && !_state->opening && _state->open)
            _state->open(_entry, _path);
    });
    // Rows can be made while something is already opening or downloading, so a new row takes over
    // the current marks at once. This comes last because refresh uses _leading and _download.
    refresh();
}

void WorkspaceFileRow::refresh()
{
    // An empty optional equals no path, so nothing is marked while nothing is being opened.
    const bool opening = _state->opening == _path;
    _leading->setCurrentIndex(opening ? 1 : 0);
    if (_download) {
        // One running download disables the button of every row, but only the row whose path
        // matches spins. Links and unknown kinds have no button, hence the null check above.
        _download->setEnabled(!_state->downloading);
        _download->setSpinning(_state->downloading == _path);
    }
}

void WorkspaceFileRow::paintEvent(QPaintEvent *)
{
    paintRowHighlight(this, 0.04);
    paintDivider(this);
}

// --- Execution row ----------------------------------------------------------------

WorkspaceExecutionRow::WorkspaceExecutionRow(const WorkspaceExecution &call, int index, QWidget *parent)
    : QWidget(parent), _call(call)
{
    const QString key = QStringLiteral("workspace-call-%1").arg(index);
    setObjectName(key);
    auto *column = new QVBoxLayout(this);
    // The bottom pixel stays free of children. They paint over their parent and would otherwise
    // cover the divider drawn in paintEvent.
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(0);

    _header = new PlainButton(this);
    _header->setObjectName(key + QStringLiteral("-header"));
    const QString shownTitle = shownCut(call.title(), titleShownLimit);
    _header->setAccessibleName(shownTitle);
    _header->setCursor(Qt::PointingHandCursor);
    _header->setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(14);
    row->addWidget(new IconView(QStringLiteral("terminal"), 22, ColorRole::primary, _header), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ThemedLabel(shownTitle, currentTheme().text.bodyLarge, _header);
    title->setObjectName(key + QStringLiteral("-title"));
    title->setMaximumLines(2);
    texts->addWidget(title);
    auto *subtitle = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), _header);
    subtitle->setObjectName(key + QStringLiteral("-subtitle"));
    const Text status = call.status();
    const std::optional<QString> time = call.time();
    // Status and time are captured by value, so the binding does not depend on the caller's call
    // object. A call without a time shows the status alone, with no separator.
    bindText(subtitle, Text([status, time] { return time ? status() + QStringLiteral(" · ") + *time : status(); }));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    _chevron = new IconView(QStringLiteral("expand_more"), 22, ColorRole::onSurfaceVariant, _header);
    row->addWidget(_chevron);
    column->addWidget(_header);

    // The signal follows the change, so a listener that measures the row finds the details already
    // shown or hidden.
    connect(_header, &QAbstractButton::clicked, this, [this] {
        setExpanded(!isExpanded());
        emit expandedChanged(isExpanded());
    });
}

int WorkspaceExecutionRow::closedHeightGuess()
{
    const TypeScale &type = currentTheme().text;
    // Adds up the closed row from top to bottom: header margin, title, gap, subtitle, header
    // margin, divider pixel. With line spacings of 24 and 16 this gives 10 + 24 + 2 + 16 + 10 + 1
    // = 63. Keep it in step with the margins and spacings set in the constructor.
    return 10 + QFontMetrics(type.bodyLarge.font()).lineSpacing() + 2
           + QFontMetrics(type.bodySmall.font()).lineSpacing() + 10 + 1;
}

void WorkspaceExecutionRow::_buildDetails()
{
    // Made on the first tap: a long log keeps its rows light until one is read.
    const QString key = objectName();
    _details = new QWidget(this);
    _details->setObjectName(key + QStringLiteral("-details"));
    auto *details = new QVBoxLayout(_details);
    // The left margin of 52 lines the details up with the header's texts: 16 of margin, 22 of icon
    // and 14 of spacing.
    details->setContentsMargins(52, 0, 16, 14);
    details->setSpacing(8);
    auto *command = new QLabel(shownCut(_call.command(), commandShownLimit), _details);
    command->setObjectName(key + QStringLiteral("-command"));
    command->setTextFormat(Qt::PlainText);
    command->setWordWrap(true);
    command->setFont(monospace(12));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details->addWidget(command);
    auto *statusLine = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), _details);
    statusLine->setObjectName(key + QStringLiteral("-status"));
    bindText(statusLine, _call.status());
    details->addWidget(statusLine);
    // The output in 12 pixels at a line height of 1.5, its rows made only
    // while in view: a log of megabytes opens as fast as a short one.
    auto *frame = new ExecutionOutputFrame(_details);
    auto *framed = new QVBoxLayout(frame);
    framed->setContentsMargins(outputPadding, outputPadding, outputPadding, outputPadding);
    PreviewText::Look look;
    look.pixelSize = 12;
    look.lineHeight = 1.5;
    look.longLines = PreviewText::LongLines::carriedOn;
    // The frame adds its padding above and below, so the text may take 320 - 2 * 10 = 300 pixels
    // for the whole box to stay within 320.
    look.fitHeight = outputMaxHeight - 2 * outputPadding;
    auto *output = new PreviewText(_call.output(), look, frame);
    output->setObjectName(key + QStringLiteral("-output"));
    bindText(output, {"Output", "Ausgabe"}, TextSlot::accessibleName);
    framed->addWidget(output);
    details->addWidget(frame);
    layout()->addWidget(_details);
}

bool WorkspaceExecutionRow::isExpanded() const
{
    // isHidden looks at the details' own flag. isVisible would also turn false when a parent is
    // hidden, for example while another tab is in front, and an open row would then count as
    // closed.
    return _details && !_details->isHidden();
}

void WorkspaceExecutionRow::setExpanded(bool expanded)
{
    // Closing a row that was never opened builds nothing; it only sets the chevron. Once built,
    // the details are kept and merely shown or hidden.
    if (expanded && !_details)
        _buildDetails();
    if (_details)
        _details->setVisible(expanded);
    _chevron->setIconName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}

void WorkspaceExecutionRow::paintEvent(QPaintEvent *)
{
    paintDivider(this);
}

} // namespace halvo
