/*
 * Builds the input box below the chat and keeps it in step with the page. State comes in through
 * apply(), which updates the buttons, the field and the chips; clicks and edits go out as signals,
 * and the lists of attachments and tools are never changed here. The last state is kept so that
 * chips and hint are remade only when their data changed. Each text change checks anew whether
 * full-screen input is offered, then reports the edit.
 */
#include "features/chat/ChatComposer.h"

#include "application/rules/ChatTools.h"
#include "application/rules/ComposerRules.h"
#include "design/CardPainter.h"
#include "design/FlowLayout.h"
#include "design/GlyphButton.h"
#include "design/IconView.h"
#include "design/PromptPrepareButton.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/ComposerField.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

namespace {

// A waiting attachment or a chosen tool: an icon, a label cut with an
// ellipsis, and a delete button.
class ComposerChip : public QWidget {
public:
    ComposerChip(const QString &glyph, const Text &label, Text removeText, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 2, 2, 2);
        row->setSpacing(6);
        row->addWidget(new IconView(glyph, 14, ColorRole::primary, this));
        auto *text = new ThemedLabel({}, currentTheme().text.bodySmall.withSize(12), this);
        text->setObjectName(QStringLiteral("chip-label"));
        bindText(text, label);
        text->setSingleLine(true);
        // Caps the label, so that one long file name can't stretch its chip across the whole row.
        text->setMaximumWidth(220);
        row->addWidget(text);
        remove = GlyphButton::make(this, QStringLiteral("close"), QStringLiteral("chip-remove"), removeText, 14, 24);
        row->addWidget(remove);
    }
    // Public so that _rebuildChips can connect it; the chip owns it as a child widget.
    GlyphButton *remove;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeColor(ColorRole::outlineVariant), 1));
        painter.setBrush(themeColor(ColorRole::surfaceContainerLow));
        // A pen of width 1 is centred on the path, so the half-pixel inset keeps the outline
        // inside the widget. A chip 28 px high gives a box of 27 and a radius of 13.5, which makes
        // the ends round.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// Empties a row completely. takeAt hands over the layout item but not its widget, so both are
// deleted here, the widget first because it is reached through the item.
void clearFlow(FlowLayout *flow)
{
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

ChatComposer::ChatComposer(const QString &agentId, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-composer"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(10, 6, 10, 8);
    _box = new QWidget(this);
    _outer->addWidget(_box);

    auto *column = new QVBoxLayout(_box);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    // Both chip rows start hidden and take no space until _rebuildChips has something to put in
    // them.
    _attachedRow = new QWidget(_box);
    _attachedFlow = new FlowLayout(_attachedRow, 6, 6);
    _attachedFlow->setContentsMargins(4, 4, 4, 0);
    _attachedRow->hide();
    column->addWidget(_attachedRow);
    _toolRow = new QWidget(_box);
    _toolFlow = new FlowLayout(_toolRow, 6, 6);
    _toolFlow->setContentsMargins(4, 4, 4, 0);
    _toolRow->hide();
    column->addWidget(_toolRow);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    column->addLayout(row);

    _attach = GlyphButton::make(_box, QStringLiteral("add"), QStringLiteral("attach-menu"),
                                   Text("Attach photo or file", "Foto oder Datei anhängen"), 22);
    connect(_attach, &QAbstractButton::clicked, this, &ChatComposer::attachClicked);
    // Aligned to the bottom like the rest of the row, so the buttons stay beside the last line
    // when the field grows.
    row->addWidget(_attach, 0, Qt::AlignBottom);

    _field = new ComposerField(maxDraftLength, maxComposerLines, _box);
    _field->setObjectName(QStringLiteral("message-input"));
    row->addWidget(_field, 1, Qt::AlignBottom);

    // A child of the field and in no layout: it floats over the text, and _placeFullScreenButton
    // has to position it by hand.
    _fullScreen = GlyphButton::make(_field, QStringLiteral("open_in_full"), QStringLiteral("composer-fullscreen"),
                                       Text("Full-screen input", "Eingabe im Vollbild"), 20, 36);
    _fullScreen->hide();
    connect(_fullScreen, &QAbstractButton::clicked, this, &ChatComposer::fullScreenClicked);

    _tools = GlyphButton::make(_box, QStringLiteral("auto_awesome"), QStringLiteral("tools-menu"),
                                  Text("Tools", "Werkzeuge"));
    _tools->hide();
    connect(_tools, &QAbstractButton::clicked, this, &ChatComposer::toolsClicked);
    row->addWidget(_tools, 0, Qt::AlignBottom);

    // Works on the field directly. Its two callbacks are passed on as this composer's signals, so
    // the page hears of a prepared draft just as it hears of typing.
    _prepare = new PromptPrepareButton(
        _field, maxDraftLength, QStringLiteral("message"), agentId, true,
        [this](bool busy) { emit preparingChanged(busy); }, [this] { emit draftEdited(); }, _box);
    _prepare->setObjectName(QStringLiteral("composer-prepare"));
    _prepare->hide();
    row->addWidget(_prepare, 0, Qt::AlignBottom);

    _send = GlyphButton::make(_box, QStringLiteral("arrow_upward"), QStringLiteral("send-message"),
                                 Text("Send message", "Nachricht senden"), 20, 44);
    _send->setFilled(true);
    connect(_send, &QAbstractButton::clicked, this, &ChatComposer::sendClicked);
    row->addWidget(_send, 0, Qt::AlignBottom);

    // Connected after all buttons are made, because _updateFullScreenOffer uses both the
    // full-screen and the preparation button.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        _updateFullScreenOffer();
        emit draftEdited();
    });
}

QString ChatComposer::draft() const
{
    return _field->toPlainText();
}

void ChatComposer::setDraft(const QString &text)
{
    // Setting equal text would still emit draftEdited, reset the cursor and drop the undo history.
    // The check also ends the exchange between this field and the full-screen one, where each
    // passes its changes to the other.
    if (text == draft())
        return;
    _field->setPlainText(text);
    // setPlainText leaves the cursor at the start; at the end the user can go on typing.
    QTextCursor cursor = _field->textCursor();
    cursor.movePosition(QTextCursor::End);
    _field->setTextCursor(cursor);
}

bool ChatComposer::fullScreenOffered() const
{
    // isHidden tells whether the button itself was hidden. isVisible would also be false while the
    // window isn't shown yet, and the offer would look withdrawn.
    return !_fullScreen->isHidden();
}

void ChatComposer::setDesktop(bool desktop, int windowWidth)
{
    // On desktop, 1050 px gives 31.5, cut to 31; 300 px gives 9, raised to 12; 2000 px gives 60,
    // lowered to 40.
    const int side = desktop ? qBound(12, int(windowWidth * 0.03), 40) : 10;
    _outer->setContentsMargins(side, 6, side, desktop ? 14 : 8);
}

// Brings all widgets in line with a new state. The differences are worked out before _state is
// overwritten, and _rebuildChips runs after it because it reads the new lists from there.
void ChatComposer::apply(const ComposerState &state)
{
    // _chipsMade forces the first build. The tool groups count only while tools are picked, since
    // the chips look up their labels in them.
    const bool chipsChanged = !_chipsMade || state.attached != _state.attached
                              || state.pickedTools != _state.pickedTools
                              || (!state.pickedTools.isEmpty() && state.toolGroups.size() != _state.toolGroups.size());
    const bool nameChanged = state.agentName != _state.agentName;
    _state = state;
    if (chipsChanged)
        _rebuildChips();
    // The texts follow the language by themselves but hold the name as a copy, so they are set up
    // again only when the name changes.
    if (nameChanged) {
        const QString name = state.agentName;
        onLanguageChange(_field, [field = _field, name] {
            field->setHint(tx(QStringLiteral("Message to ") + name + QStringLiteral(" …"),
                              QStringLiteral("Nachricht an ") + name + QStringLiteral(" …")));
        });
        bindText(_field, Text([name] {
                     return tx(QStringLiteral("Message to ") + name, QStringLiteral("Nachricht an ") + name);
                 }),
                 TextSlot::accessibleName);
    }
    const ComposerTextSize size = inlineComposerTextSize(state.textScale);
    _field->setTextPixelSize(size.pixels, size.lineHeight);
    _field->setReadOnly(state.paused);
    _field->setEnabled(!state.paused);

    _attach->setVisible(state.fullAgent);
    // The button stays in place during an upload but takes no clicks, and its spinner shows the
    // progress.
    _attach->setEnabled(!state.paused && !state.attaching);
    _attach->setSpinning(state.attaching, 18);

    _tools->setVisible(!state.toolGroups.isEmpty());
    _tools->setEnabled(!state.paused);
    _tools->setSelected(state.toolsOpen);

    _prepare->setVisible(!state.guest && !draft().trimmed().isEmpty());
    _prepare->setActionEnabled(!state.paused && !state.sending && !state.contextBusy);

    _send->setEnabled(state.sendEnabled);
    _send->setSpinning(state.sending, 16);
    _fullScreen->setEnabled(!state.paused);
    // Comes after the text size is set, because a larger font wraps the same draft into more
    // lines.
    _updateFullScreenOffer();
}

void ChatComposer::_rebuildChips()
{
    _chipsMade = true;
    clearFlow(_attachedFlow);
    for (const ChatAttachment &attachment : _state.attached) {
        auto *chip = new ComposerChip(
            isPictureName(attachment.name) ? QStringLiteral("image") : QStringLiteral("description"), Text(attachment.name),
            Text("Remove attachment", "Anhang entfernen"), _attachedRow);
        chip->setObjectName(QStringLiteral("attached-") + attachment.path);
        // A copy for the click handler, as _state may have been replaced by the time the chip is
        // clicked.
        const QString path = attachment.path;
        connect(chip->remove, &QAbstractButton::clicked, this, [this, path] { emit attachmentRemoved(path); });
        _attachedFlow->addWidget(chip);
    }
    _attachedRow->setVisible(!_state.attached.isEmpty());

    clearFlow(_toolFlow);
    for (const QString &id : _state.pickedTools) {
        // A built-in tool's label is in the app's language: it follows a change.
        const Text label([id, groups = _state.toolGroups] { return toolLabel(id, groups); });
        const Text removeText([id, groups = _state.toolGroups] { return toolLabel(id, groups) + QStringLiteral(" entfernen"); });
        auto *chip = new ComposerChip(toolIcon(id), label, removeText, _toolRow);
        chip->setObjectName(QStringLiteral("picked-tool-") + id);
        connect(chip->remove, &QAbstractButton::clicked, this, [this, id] { emit toolRemoved(id); });
        _toolFlow->addWidget(chip);
    }
    _toolRow->setVisible(!_state.pickedTools.isEmpty());
}

// Shows or hides the full-screen button by the number of lines in the draft. It runs after typing,
// resizing and each new state.
void ChatComposer::_updateFullScreenOffer()
{
    const bool offer = _field->linesAt(52) > fullScreenOfferLines;
    // Stands before the early return because typing doesn't call apply(): the first character must
    // bring the preparation button and deleting the last must hide it, even if the full-screen
    // offer stays the same.
    _prepare->setVisible(!_state.guest && !draft().trimmed().isEmpty());
    if (offer == fullScreenOffered())
        return;
    _fullScreen->setVisible(offer);
    // The wider inset keeps the text from running under the button.
    _field->setRightInset(offer ? 44 : 8);
    _placeFullScreenButton();
}

void ChatComposer::_placeFullScreenButton()
{
    // Top right corner with a 2 px gap: in a field 500 px wide, a button of 36 px sits at x = 462.
    // It is raised because the field's viewport is a child of the same parent and could cover it.
    _fullScreen->move(_field->width() - _fullScreen->width() - 2, 2);
    _fullScreen->raise();
}

void ChatComposer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeFullScreenButton();
    // A new width wraps the draft differently, so the number of lines may now cross the threshold.
    _updateFullScreenOffer();
}

void ChatComposer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardLook look;
    look.fill = themeColor(ColorRole::surface);
    look.outline = themeColor(ColorRole::outlineVariant);
    look.radius = 24;
    // _box is a direct child, so its geometry is already in this widget's coordinates; the margins
    // around it stay unpainted.
    paintCard(painter, QRectF(_box->geometry()), look);
}

} // namespace halvo
