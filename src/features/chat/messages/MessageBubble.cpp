/*
 * Turns one chat message into a column of child views with a rounded card painted behind them.
 * build derives a state from the message, drops the old views and fills _parts from top to bottom;
 * place then has arrange compute the geometry, and paintEvent draws the frame that arrange left
 * behind. heightForWidth runs the same arrange without applying it, so measured and placed heights
 * come from one calculation. While a reply streams, setMessage only feeds the existing text view,
 * and showMore adds further chips without a rebuild.
 */
#include "features/chat/messages/MessageBubble.h"

#include "design/AgentAvatar.h"
#include "design/CardPainter.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/ThemedLabel.h"
#include "features/chat/ContextBoundary.h"
#include "features/chat/messages/ChatWidgets.h"
#include "design/ResearchReportCard.h"
#include "design/UsageViews.h"
#include "l10n/Language.h"
#include "l10n/TextCut.h"
#include "markdown/MarkdownMessage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>
#include <tuple>

namespace halvo {

// The order of the tests decides mixed cases. A streaming message counts as streaming even when it
// is also pending, unless it failed. Failure shows as its own state only while the message is
// pending: one that failed but is no longer pending is finished, and its text is shown like that
// of any other reply.
BubbleState bubbleState(const Message &message)
{
    if (message.streaming() && !message.failed())
        return BubbleState::streaming;
    if (!message.pending())
        return BubbleState::finished;
    return message.failed() ? BubbleState::failed : BubbleState::waiting;
}

TextStyle chatMessageTextStyle(double scale)
{
    TextStyle style;
    style.size = 14 * scale;
    style.lineHeight = 1.5;
    style.color = ColorRole::onSurface;
    return style;
}

// Leaves out the paragraph that names the report's file when the report card offers its own
// actions; without those actions the text stays whole, since the paragraph is then the reader's
// way to the file. The match is exact, down to the blank lines around it, and only the first
// occurrence goes. A blank line is put in its place, so the paragraphs before and after it do not
// run together.
QString shownReplyText(const Message &message, bool reportActions)
{
    const auto &report = message.researchReport();
    if (!report || !reportActions)
        return message.text();
    const QString paragraph = isEnglish()
        ? QStringLiteral("\n\nFile: `") + report->path + QStringLiteral("`. You find it in the workspace under Files.\n\n")
        : QStringLiteral("\n\nDatei: `") + report->path
            + QStringLiteral("`. Du findest sie im Arbeitsbereich unter Dateien.\n\n");
    QString text = message.text();
    const qsizetype at = text.indexOf(paragraph);
    if (at >= 0)
        text.replace(at, paragraph.size(), QStringLiteral("\n\n"));
    return text;
}

namespace {

constexpr int avatarSize = 28;
constexpr qsizetype longTextLength = 50'000;
constexpr int avatarLead = avatarSize + 8;
// The most chips of tools or of files one message shows; a further chip counts
// the rest. A message that names thousands stays as quick to lay out as any.
constexpr int messageChipLimit = 50;
// The most of a tool's or a file's name a chip is given; the chip cuts it
// further to its width.
constexpr qsizetype chipLabelLimit = 300;

// Pictures the app can show; other picture formats count as documents.
bool isImageFile(const QString &lowerPath)
{
    // Static, so the pattern is compiled once. It has no option for ignoring case, which is why
    // the caller lowers the path first: "Photo.JPG" would not match as it is.
    static const QRegularExpression images(QStringLiteral("\\.(png|jpe?g|gif|webp)$"));
    return images.match(lowerPath).hasMatch();
}

QString fileGlyph(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QStringLiteral(".pdf")))
        return QStringLiteral("picture_as_pdf");
    if (isImageFile(lower))
        return QStringLiteral("image");
    return QStringLiteral("description");
}

QString defaultToolLabel(const QString &tool)
{
    // Makes a readable label from a raw tool name: "web_search-fast" becomes "Web search fast". An
    // empty name stays empty, and the check keeps the first character from being read there.
    QString label = tool;
    label.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

TextStyle smallStyle(qreal size, ColorRole color)
{
    TextStyle style;
    style.size = size;
    style.color = color;
    return style;
}

QString writingLine(const BubbleContext &context)
{
    const QString name = context.agent ? context.agent->name() : QString();
    return name + tx(" is writing …", " schreibt …");
}

} // namespace

// Tells whether two contexts would give the same looking bubbles, so it compares plain values and
// leaves the callbacks out, as std::function objects cannot be compared with each other. The
// opened chip pages are left out too. A new context field that changes what a bubble shows has to
// be added here, or a change in it goes unnoticed.
bool sameBubbles(const BubbleContext &a, const BubbleContext &b)
{
    const auto agentFace = [](const BubbleContext &context) {
        // The agent is reduced to what a bubble uses of it. has_value stands first in the tuple so
        // that having no agent still differs from an agent with an empty name whose avatar and
        // type equal the fallbacks.
        const std::optional<Agent> &agent = context.agent;
        return std::make_tuple(agent.has_value(), agent ? agent->name() : QString(),
                               agent ? agent->avatar() : AvatarKind::emma, agent ? agent->agentType() : AgentType::chat);
    };
    return agentFace(a) == agentFace(b) && a.design == b.design && a.desktop == b.desktop
        && a.darkTheme == b.darkTheme && a.windowWidth == b.windowWidth && a.textScale == b.textScale
        && a.hasServiceAddress == b.hasServiceAddress && a.reportActions == b.reportActions && a.sending == b.sending
        && a.openingFiles == b.openingFiles && a.openingReports == b.openingReports;
}

MessageBubble::MessageBubble(const Message &message, const BubbleContext &context, QWidget *parent)
    : QWidget(parent), _context(context), _message(message)
{
    setObjectName(QStringLiteral("message-") + message.id());
    // Page counts recorded for this message id are taken up again, so a bubble made anew shows as
    // many chips as the user had opened; without a record each list starts at one page. This has
    // to come before build, which multiplies the counts by the chip limit.
    std::tie(_toolPages, _filePages) = _context.chipPages.value(message.id(), {1, 1});
    build();
}

void MessageBubble::setMessage(const Message &message)
{
    // Compared before _message is overwritten below, as the old lists are needed for it. The short
    // path holds only when the message was streaming and still is, and its tools, files and
    // attachments are unchanged; any other change goes through build.
    const bool grewInPlace = _text && bubbleState(message) == BubbleState::streaming
        && _state == BubbleState::streaming && message.tools() == _message.tools()
        && message.files() == _message.files() && message.attachments() == _message.attachments();
    // Chips opened with "+N more" stay open while their list stays the same.
    const int toolPages = _toolPages;
    const int filePages = _filePages;
    if (message.tools() != _message.tools())
        _toolPages = 1;
    if (message.files() != _message.files() || message.attachments() != _message.attachments())
        _filePages = 1;
    _message = message;
    if (_toolPages != toolPages || _filePages != filePages)
        reportChipPages();
    if (grewInPlace) {
        _text->setContent(message.text());
        // The kept width belongs to the old text. -1 cannot equal a real inner width, since
        // arrange passes at least 20, so the next layout works it out again.
        _naturalFor = -1;
        if (testAttribute(Qt::WA_Resized))
            arrange(width(), true);
        return;
    }
    build();
}

// Labels and translated texts are chosen when a view is made, so a change outside the message
// reaches them only through a full build.
void MessageBubble::refresh() { build(); }

void MessageBubble::refreshOpening()
{
    // Only the busy mark of the existing chips changes. The path comes from the property that
    // addFileChips sets, because the label holds just the shortened file name.
    for (MessageChip *chip : std::as_const(_fileChips))
        chip->setBusy(_context.openingFiles.contains(chip->property("path").toString()));
}

void MessageBubble::build()
{
    // A reply that has just finished keeps the view it streamed into when it
    // shows the same text: that view already holds what a new one would build
    // whole (a table at its end goes in once the stream ends).
    MarkdownMessage *streamed = nullptr;
    // Decided before _state and _text are reset below, as it needs both as they were while
    // streaming. The text scale must match because the view was made with its style. The content
    // is compared with the shown text and not the raw one: a reply whose file paragraph is cut out
    // at the end differs from what streamed in and gets a new view.
    if (_text && _state == BubbleState::streaming && bubbleState(_message) == BubbleState::finished
        && !_message.fromUser() && !_message.contextEvent() && _textScale == _context.textScale
        && _text->content() == shownReplyText(_message, _context.reportActions))
        streamed = _text;
    // A button of the old look may be what asked for this, so the old views
    // go once the event that runs now is over.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child == streamed)
            continue;
        child->hide();
        // Clearing the name and the parent at once, although the deletion waits, keeps lookups
        // right in between: setSending finds its button by name, and place shows every direct
        // child, so an old view left in the tree would come back.
        child->setObjectName(QString());
        child->setParent(nullptr);
        child->deleteLater();
    }
    // These lists and pointers do not own the views; the widget tree does. They are emptied
    // together so that arrange cannot reach a view that is on its way out.
    _parts.clear();
    _toolChips.clear();
    _fileChips.clear();
    _avatar = nullptr;
    _text = nullptr;
    _boundary = nullptr;
    _naturalFor = -1;
    _state = bubbleState(_message);
    // A context event has no avatar, chips or parts, only the boundary view. arrange and
    // paintEvent both test _boundary first and skip the card for it.
    if (_message.contextEvent()) {
        buildContext();
        place();
        return;
    }
    const bool reply = !_message.fromUser();
    if (reply) {
        const AvatarKind kind = _context.agent ? _context.agent->avatar() : AvatarKind::emma;
        _avatar = new AgentAvatar(kind, avatarSize, std::nullopt, true, _context.design, false, this);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        // Pages are cumulative: with 120 tools and two pages open, chips 0 to 99 are made here and
        // addToolChips adds a "+20 more" chip behind them.
        addToolChips(0, qMin(_message.tools().size(), qsizetype(_toolPages) * messageChipLimit));
    }
    const QStringList &files = shownFiles();
    addFileChips(0, qMin(files.size(), qsizetype(_filePages) * messageChipLimit));

    // The content of the state.
    const TextStyle messageStyle = chatMessageTextStyle(_context.textScale);
    const auto addButton = [this](const QString &label, std::function<void(const Message &)> action) {
        auto *button = new QPushButton(label, this);
        button->setObjectName(QStringLiteral("message-state-button"));
        setButtonVariant(button, ButtonVariant::text);
        button->setStyleSheet(QStringLiteral("QPushButton { font-size: 11px; padding: 0px; min-width: 48px; min-height: 44px; text-align: left; }"));
        button->setAccessibleName(label);
        // The click passes the _message held at that moment, not a copy from when the button was
        // made. The Stop button outlives many updates of a streaming reply, so a copy would soon
        // be out of date.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (action)
                action(_message);
        });
        _parts << Part{button, 0, false};
    };
    switch (_state) {
    case BubbleState::streaming: {
        _text = new MarkdownMessage(_message.text(), messageStyle, true, _context.appLink, this);
        // Noted for the moment the stream ends, when build compares it with the scale then in
        // force before it keeps this view.
        _textScale = _context.textScale;
        _text->setStreaming(true);
        // The last field makes a part fill the bubble. A streaming text takes the full width from
        // the start, so the bubble does not widen with each piece of text that arrives.
        _parts << Part{_text, 0, true};
        auto *writing = new ThemedLabel(writingLine(_context), smallStyle(11, ColorRole::onSurfaceVariant), this);
        writing->setObjectName(QStringLiteral("message-writing"));
        _parts << Part{writing, 6, false};
        addButton(tx("Stop", "Stoppen"), _context.stop);
        break;
    }
    case BubbleState::finished: {
        if (streamed) {
            // The kept view was not hidden or removed above, but _parts was cleared, so it is
            // entered there again like a new one.
            _text = streamed;
            _text->setStreaming(false);
        } else if (reply) {
            _text = new MarkdownMessage(shownReplyText(_message, _context.reportActions), messageStyle, true,
                                        _context.appLink, this);
        } else {
            _text = new MarkdownMessage(_message.text(), messageStyle.withColor(ColorRole::onPrimaryContainer), false,
                                        {}, this);
        }
        // A reply with a research report fills the bubble, as its card below does; other texts let
        // the bubble shrink to their own width.
        _parts << Part{_text, 0, reply && _message.researchReport()};
        break;
    }
    case BubbleState::waiting:
    case BubbleState::failed: {
        const bool failed = _state == BubbleState::failed;
        // The message's own notice comes first. An empty notice counts like a missing one, so the
        // line is not left blank: a failed message then says that the service is unreachable, and
        // a waiting one says that the agent is writing.
        QString text = _message.notice().value_or(QString());
        if (text.isEmpty())
            text = failed ? tx("The agent service is not reachable right now.",
                               "Der Agentendienst ist gerade nicht erreichbar.")
                          : writingLine(_context);
        auto *status = new ThemedLabel(text, smallStyle(14, ColorRole::onSurfaceVariant).withLineHeight(1.5), this);
        status->setObjectName(QStringLiteral("message-status"));
        _parts << Part{status, 0, false};
        // A failed message offers another try. A waiting one can be stopped only when there is a
        // service address; without one, the button runs the retry callback under the label for
        // showing the answer.
        if (failed)
            addButton(tx("Try again", "Erneut versuchen"), _context.retry);
        else if (_context.hasServiceAddress)
            addButton(tx("Stop", "Stoppen"), _context.stop);
        else
            addButton(tx("Show answer", "Antwort anzeigen"), _context.retry);
        break;
    }
    }
    if (_text)
        _text->setObjectName(QStringLiteral("message-text"));

    if (_state == BubbleState::finished && reply && _message.researchReport()) {
        // Copied, because the two actions below keep it for later clicks, and a reference into
        // _message would not survive setMessage. Without report actions both functions stay empty
        // and the card is made without anything to run.
        const ResearchReport report = *_message.researchReport();
        std::function<void()> open;
        std::function<void()> download;
        if (_context.reportActions) {
            open = [this, report] {
                if (_context.reportAction)
                    _context.reportAction(report, true);
            };
            download = [this, report] {
                if (_context.reportAction)
                    _context.reportAction(report, false);
            };
        }
        auto *card = new ResearchReportCard(report, _context.openingReports.contains(report.path), open, download, this);
        _parts << Part{card, 10, true};
    }
    // The usage link shows only for a reply with usage of an agent that uses tools.
    const bool showToolCalls = _context.agent && _context.agent->agentType() != AgentType::chat;
    if (_state == BubbleState::finished && reply && _message.usage() && showToolCalls)
        _parts << Part{new ResponseUsageSummary(_message.usage(), showToolCalls, this), 0, false};
    _parts << Part{buildTimeRow(), 5, false};
    if (_text) {
        // A long reply grows a slice at a time after it is shown: the bubble
        // lays its parts out again and its list measures it again.
        connect(_text, &MarkdownMessage::grew, this, [this] {
            _naturalFor = -1;
            if (testAttribute(Qt::WA_Resized))
                arrange(width(), true);
            emit textGrew();
        });
    }
    place();
    update();
}

void MessageBubble::place()
{
    // Until the list gives the bubble its width, its size is Qt's default
    // for a new widget, and nothing is laid out at that.
    if (testAttribute(Qt::WA_Resized))
        arrange(width(), true);
    // Views made after the bubble was first shown show only when told, and
    // only once placed: shown without a size, a view would first measure
    // itself at a width of its own choosing.
    if (isVisible()) {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->show();
    }
}

// Finds the button by the name buildTimeRow gives it. Bubbles that are streaming or pending have
// no such button and are left alone, and one without a replay callback stays disabled even when
// nothing is being sent.
void MessageBubble::setSending(bool sending)
{
    // Only the replay action depends on it; the bubble stays as it is.
    if (auto *replay = findChild<QAbstractButton *>(QStringLiteral("message-replay")))
        replay->setEnabled(!sending && bool(_context.replay));
}

// Builds the last part of the card: the time, a tick for the user's own messages and, once the
// message is neither streaming nor pending, the action buttons. The row has its own layout, so
// arrange places it as one piece, and the stretch at the end keeps its content on the left.
QWidget *MessageBubble::buildTimeRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("message-time-row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *time = new ThemedLabel(timeLabel(_message.createdAt().toDateTime()), smallStyle(11, ColorRole::onSurfaceVariant), row);
    time->setObjectName(QStringLiteral("message-time"));
    time->setSingleLine(true);
    layout->addWidget(time, 0, Qt::AlignVCenter);
    if (_message.fromUser()) {
        layout->addSpacing(3);
        auto *tick = new IconView(QStringLiteral("done_all"), 13, ColorRole::primary, row);
        tick->setObjectName(QStringLiteral("message-sent"));
        layout->addWidget(tick, 0, Qt::AlignVCenter);
    }
    if (!_message.streaming() && !_message.pending()) {
        layout->addSpacing(4);
        // This helper captures by reference and is called only inside this function. The click
        // handler within it lives as long as the button, so it copies the callback instead.
        const auto action = [&](const QString &key, const QString &glyph, const QString &label,
                                std::function<void(const Message &)> run, bool enabled) {
            auto *button = new GlyphButton(glyph, 14, {28, 28}, GlyphButton::Look::plain, ColorRole::onSurfaceVariant, row);
            button->setObjectName(key);
            button->setToolTip(label);
            button->setAccessibleName(label);
            button->setEnabled(enabled && bool(run));
            connect(button, &QAbstractButton::clicked, this, [this, run] {
                if (run)
                    run(_message);
            });
            layout->addWidget(button, 0, Qt::AlignVCenter);
        };
        action(QStringLiteral("message-copy"), QStringLiteral("content_copy"), tx("Copy", "Kopieren"), _context.copy,
               true);
        // The source is tested before the sender, so a message started by a task or a routine is
        // named after that, even when it stands on the user's side.
        QString replayLabel;
        if (_message.source() == QStringLiteral("task"))
            replayLabel = tx("Restart task", "Aufgabe erneut starten");
        else if (_message.source() == QStringLiteral("routine"))
            replayLabel = tx("Restart routine", "Routine erneut starten");
        else if (_message.fromUser())
            replayLabel = tx("Send again", "Erneut senden");
        else
            replayLabel = tx("Regenerate answer", "Antwort erneut erzeugen");
        action(QStringLiteral("message-replay"), QStringLiteral("replay"), replayLabel, _context.replay,
               !_context.sending);
        // Asked once, while the row is built. Without the predicate, or when it says no, the
        // button is absent, not merely disabled.
        if (_context.reportable && _context.reportable(_message))
            action(QStringLiteral("message-report"), QStringLiteral("outlined_flag"),
                   tx("Report answer", "Antwort melden"), _context.report, true);
    }
    layout->addStretch();
    return row;
}

void MessageBubble::buildContext()
{
    setObjectName(QStringLiteral("context-") + _message.id());
    auto *boundary = new ContextBoundary(*_message.contextEvent(), _context.memory, _message.text(), this);
    _boundary = boundary;
}

// Attachments are only a fallback: as soon as the message has files, its attachments get no chips,
// and the two lists are never mixed. Whatever counts or slices file chips must go through here to
// agree on the list.
const QStringList &MessageBubble::shownFiles() const
{
    return !_message.files().isEmpty() ? _message.files() : _message.attachments();
}

// Appends chips for the tools from the first index up to, but not including, the second, which
// must not exceed the size of the list. When tools remain, the "+N more" chip goes in last, and
// showMore relies on finding it there.
void MessageBubble::addToolChips(qsizetype from, qsizetype to)
{
    const QStringList &tools = _message.tools();
    for (const QString &tool : tools.sliced(from, to - from)) {
        const QString label = _context.toolLabel ? _context.toolLabel(tool) : defaultToolLabel(tool);
        const QString glyph = _context.toolIcon ? _context.toolIcon(tool) : QStringLiteral("build");
        auto *chip = new MessageChip(glyph, shownCut(label, chipLabelLimit), 13, true, this);
        chip->setObjectName(QStringLiteral("used-tool-") + tool);
        _toolChips << chip;
    }
    if (tools.size() > to)
        _toolChips << moreChip(tools.size() - to, 13, true, QStringLiteral("used-tools-more"), [this] {
            // The count goes up first, since both the report and the new upper end are worked out
            // from it. With 120 tools, the first click raises it from 1 to 2, adds chips 50 to 99
            // and leaves a "+20 more".
            ++_toolPages;
            reportChipPages();
            showMore(_toolChips, [this](qsizetype from, qsizetype to) { addToolChips(from, to); },
                     _message.tools().size(), _toolPages);
        });
}

// Works like addToolChips, with the same rule for the range and the last chip, but these chips can
// be pressed.
void MessageBubble::addFileChips(qsizetype from, qsizetype to)
{
    const QStringList &files = shownFiles();
    for (const QString &path : files.sliced(from, to - from)) {
        // Only the part after the last slash is shown: "plans/2/report.pdf" reads "report.pdf".
        // The full path stays in the property and in the click handler, so two files of the same
        // name in different folders remain apart.
        auto *chip = new MessageChip(fileGlyph(path), shownCut(path.section(QLatin1Char('/'), -1), chipLabelLimit), 15,
                                     false, this);
        chip->setObjectName(QStringLiteral("message-file-") + path);
        chip->setProperty("path", path);
        chip->setToolTip(tx("Open file", "Datei öffnen"));
        chip->setBusy(_context.openingFiles.contains(path));
        connect(chip, &QAbstractButton::clicked, this, [this, path] {
            if (_context.openFile)
                _context.openFile(path);
        });
        _fileChips << chip;
    }
    if (files.size() > to)
        _fileChips << moreChip(files.size() - to, 15, false, QStringLiteral("message-files-more"), [this] {
            ++_filePages;
            reportChipPages();
            showMore(_fileChips, [this](qsizetype from, qsizetype to) { addFileChips(from, to); }, shownFiles().size(),
                     _filePages);
        });
}

MessageChip *MessageBubble::moreChip(qsizetype rest, int glyphSize, bool outlined, const QString &objectName,
                                     std::function<void()> showMore)
{
    const QString label = tx("+%1 more", "+%1 weitere").arg(rest);
    auto *chip = new MessageChip(QStringLiteral("more_horiz"), label, glyphSize, outlined, this);
    chip->setObjectName(objectName);
    // A button, also among chips that only name something: it brings the next chips.
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setCursor(Qt::PointingHandCursor);
    // The parameter hides the method of the same name here. It is moved into the connection, which
    // lives no longer than the chip.
    connect(chip, &QAbstractButton::clicked, this, std::move(showMore));
    return chip;
}

// Replaces the "+N more" chip at the end of the list with the next page of chips. The list must
// end with that chip, so it may be called only from the chip's own click.
void MessageBubble::showMore(QList<MessageChip *> &chips, const std::function<void(qsizetype, qsizetype)> &add,
                             qsizetype total, int pages)
{
    // Taken out first, so the size left is the index of the next item. With 120 tools and one page
    // the list holds 51 chips; 50 remain, and add is given 50 and 100. It then appends a new "+20
    // more" itself.
    MessageChip *more = chips.takeLast();
    const qsizetype from = chips.size();
    add(from, qMin(total, qsizetype(pages) * messageChipLimit));
    // The new chips follow the ones before them in the tab order, wherever
    // the bubble's other controls were made.
    for (qsizetype i = qMax<qsizetype>(1, from); i < chips.size(); ++i)
        setTabOrder(chips[i - 1], chips[i]);
    // Shows every direct child, the clicked chip included, so that chip can be hidden only after
    // this. It also comes before the focus moves, because a widget that is not visible does not
    // take the focus at once.
    place();
    // From the keyboard, the focus goes on to the first new chip that takes
    // it (among tools, the next "+N more"), before the clicked chip goes.
    if (more->hasFocus())
        for (qsizetype i = from; i < chips.size(); ++i)
            if (chips[i]->focusPolicy() & Qt::TabFocus) {
                chips[i]->setFocus(Qt::TabFocusReason);
                break;
            }
    // The clicked chip goes once its click is over.
    more->hide();
    more->setObjectName(QString());
    more->setParent(nullptr);
    more->deleteLater();
    update();
    emit contentResized();
}

// Hands the counts out of the bubble under the message id. The constructor reads them from the
// context's chipPages, which lets them outlast this widget.
void MessageBubble::reportChipPages() const
{
    if (_context.chipPagesChanged)
        _context.chipPagesChanged(_message.id(), _toolPages, _filePages);
}

// Wraps chips into rows and returns the lower edge of the last one, or the given top when there
// are no chips. Without apply it only measures, and both runs take the same steps.
int MessageBubble::placeChips(const QList<MessageChip *> &chips, int top, int left, int right, bool alignEnd,
                              bool apply) const
{
    if (chips.isEmpty())
        return top;
    // Rows of chips, 6 apart and 4 between rows, aligned to one side.
    const int available = qMax(1, right - left);
    QList<QList<MessageChip *>> rows{{}};
    int used = 0;
    for (MessageChip *chip : chips) {
        const int width = qMin(chip->sizeHint().width(), available);
        // With 300 available, chips of 100 and 120 use 100 + 6 + 120 = 226; one of 90 would need
        // 322 and starts a new row. The first chip of a row is accepted whatever its width, as it
        // was already cut to the available space.
        if (!rows.last().isEmpty() && used + 6 + width > available) {
            rows.append(QList<MessageChip *>{});
            used = 0;
        }
        used += (rows.last().isEmpty() ? 0 : 6) + width;
        rows.last().append(chip);
    }
    int y = top;
    for (const auto &row : rows) {
        int rowWidth = 0;
        for (MessageChip *chip : row)
            rowWidth += qMin(chip->sizeHint().width(), available) + (rowWidth ? 6 : 0);
        // The row is measured before its first chip is placed, because a row aligned to the right
        // starts at a point that depends on its whole width: 226 wide with the edge at 300, it
        // starts at 74.
        int x = alignEnd ? right - rowWidth : left;
        for (MessageChip *chip : row) {
            const QSize size(qMin(chip->sizeHint().width(), available), chip->sizeHint().height());
            if (apply)
                chip->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + 6;
        }
        y += row.first()->sizeHint().height() + 4;
    }
    // Takes off the gap added after the last row: two rows of 28 from 0 bring y to 64, and the
    // chips end at 60.
    return y - 4;
}

// Chooses the width between the paddings: the full innerMax when some part fills the bubble, else
// the widest part's own width. The results for the text are kept in members that this const method
// writes, with _naturalFor naming the width they hold for; whoever changes the text must reset it
// to -1.
int MessageBubble::innerWidth(int innerMax) const
{
    // A long text still being built fills the bubble until it is whole.
    if (_text && !_text->isComplete())
        return innerMax;
    // The text's own width is the costly part: it is kept until the text or
    // the width changes.
    if (_naturalFor != innerMax) {
        _fills = false;
        _textNatural = 0;
        for (const Part &part : _parts) {
            if (part.fill) {
                _fills = true;
                break;
            }
            if (part.widget != _text)
                continue;
            // A very long text fills the bubble anyway; finding out by how
            // many pixels it falls short would lay it out twice.
            if (_state == BubbleState::streaming || _text->content().size() > longTextLength) {
                _fills = true;
                break;
            }
            // Called to lay the document out at this width, which idealWidth depends on; the
            // height itself is not used. The result is rounded up, as a width short by a fraction
            // would push the last word onto another line.
            _text->heightForWidth(innerMax);
            _textNatural = int(std::ceil(_text->document()->idealWidth()));
        }
        _naturalFor = innerMax;
    }
    if (_fills)
        return innerMax;
    // The other parts are asked each time: what they show can change after
    // the bubble was laid out (a link's text in another language).
    int natural = _textNatural;
    for (const Part &part : _parts) {
        if (part.widget != _text)
            natural = qMax(natural, part.widget->sizeHint().width());
    }
    return qBound(24, natural, innerMax);
}

// Computes the whole geometry for a width and returns the height; with apply it also moves the
// views. For a desktop reply at 600, the avatar takes 36, the bubble may be 564 wide and its
// content 532. Content of 300 makes a bubble of 332 that starts at 36; the same content in a
// message of the user starts at 600 - 332 = 268.
int MessageBubble::arrange(int width, bool apply) const
{
    if (width <= 0)
        return 0;
    if (_boundary) {
        const int height = _boundary->heightForWidth(width);
        if (apply)
            _boundary->setGeometry(0, 0, width, height);
        return height;
    }
    const bool reply = !_message.fromUser();
    const bool desktop = _context.desktop;
    const int padX = desktop ? 16 : 14;
    const int padY = desktop ? 11 : 10;
    const int lead = reply ? avatarLead : 0;
    const int available = qMax(60, width - lead);
    // On small layouts the limit comes from the window and not from the width given: a window of
    // 400 allows a bubble of 304.
    const int widest = desktop ? 680 : int(0.76 * _context.windowWidth);
    const int bubbleMax = qMin(available, widest);
    const int inner = innerWidth(qMax(20, bubbleMax - 2 * padX));
    const int bubbleWidth = inner + 2 * padX;

    int y = 0;
    // The user's chips stand above the card and move it down, aligned to the right. A reply's file
    // chips follow below the card, further down, so its frame starts at 0.
    if (!reply) {
        if (!_toolChips.isEmpty())
            y = placeChips(_toolChips, y, 0, width, true, apply) + 4;
        if (!_fileChips.isEmpty())
            y = placeChips(_fileChips, y, 0, width, true, apply) + 4;
    }
    const int frameTop = y;
    const int frameLeft = reply ? lead : width - bubbleWidth;
    int cy = frameTop + padY;
    for (const Part &part : _parts) {
        cy += part.gapAbove;
        // Text and parts whose height depends on their width get the full inner width; others,
        // such as the buttons, keep their own width up to that limit. The height is asked for at
        // the very width the part is then given, or wrapped lines could be cut off.
        const bool wide = part.fill || part.widget == _text || part.widget->hasHeightForWidth();
        const int partWidth = wide ? inner : qMin(inner, part.widget->sizeHint().width());
        const int height = part.widget->hasHeightForWidth() ? part.widget->heightForWidth(partWidth)
                                                            : part.widget->sizeHint().height();
        if (apply)
            part.widget->setGeometry(frameLeft + padX, cy, partWidth, height);
        cy += height;
    }
    const int frameHeight = cy + padY - frameTop;
    // Kept for paintEvent, which has no layout of its own. It spans the parts and their padding,
    // without the chips or the avatar.
    _frame = QRect(frameLeft, frameTop, bubbleWidth, frameHeight);
    y = frameTop + frameHeight;
    if (apply && _avatar)
        _avatar->setGeometry(0, frameTop + 4, avatarSize, avatarSize);
    if (reply && !_fileChips.isEmpty())
        y = placeChips(_fileChips, y + 6, lead, width, false, apply);
    return y + 2; // room for the faint shadow
}

int MessageBubble::heightForWidth(int width) const { return arrange(width, false); }

QSize MessageBubble::sizeHint() const
{
    // Before the bubble has a width, 600 stands in, since arrange returns a height of 0 for a
    // width of 0.
    const int width = this->width() > 0 ? this->width() : 600;
    return {width, heightForWidth(width)};
}

void MessageBubble::resizeEvent(QResizeEvent *) { arrange(width(), true); }

bool MessageBubble::event(QEvent *event)
{
    // A part asks for another size (its text changed after it was laid
    // out): the bubble places its parts again, and its list measures it
    // again when its height changed.
    if (event->type() == QEvent::LayoutRequest && testAttribute(Qt::WA_Resized)) {
        const int height = arrange(width(), true);
        update();
        // The new height is compared with the widget's present one, so a request that moves parts
        // without changing the height does not make the list measure again.
        if (height != this->height())
            emit contentResized();
    }
    return QWidget::event(event);
}

void MessageBubble::paintEvent(QPaintEvent *)
{
    if (_boundary)
        return;
    const ColorScheme &colors = themeColors();
    const bool reply = !_message.fromUser();
    const bool desktop = _context.desktop;
    const CardColors &cards = cardColors();
    CardLook look;
    if (desktop) {
        look.fill = reply ? cards.replyBubbleDesktop : cards.ownBubbleDesktop;
        look.shadow = cards.bubbleShadow;
        look.shadowDrop = 1.5;
    } else {
        look.fill = reply ? colors.surface : colors.primaryContainer;
        if (reply)
            look.outline = colors.outlineVariant;
    }
    const qreal big = desktop ? 20 : 17;
    const qreal small = desktop ? 6 : 4;
    // Moved in by half a pixel, so that an outline one pixel wide falls on whole pixels and is not
    // cut at the edge.
    const QRectF box = QRectF(_frame).adjusted(0.5, 0.5, -0.5, -0.5);
    // Rounded corners, the lower one on the sender's side tighter.
    const qreal bottomLeft = reply ? small : big;
    const qreal bottomRight = reply ? big : small;
    QPainterPath path;
    // The path runs clockwise from the end of the upper left corner. Qt counts angles
    // counter-clockwise from three o'clock, so each corner sweeps -90, and arcTo takes the square
    // around the full circle: a radius of 20 needs one of 40. On the desktop, a reply has 6 at the
    // lower left and 20 at the other corners.
    path.moveTo(box.left() + big, box.top());
    path.lineTo(box.right() - big, box.top());
    path.arcTo(QRectF(box.right() - 2 * big, box.top(), 2 * big, 2 * big), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.arcTo(QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(box.left(), box.top() + big);
    path.arcTo(QRectF(box.left(), box.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    QPainter painter(this);
    paintCard(painter, path, look);
}

} // namespace halvo
