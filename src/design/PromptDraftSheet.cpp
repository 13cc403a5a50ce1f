/*
 * Builds the editing form of a bottom sheet and hands its outcome back through an awaitable call.
 * A text change passes through the length limit, then the field height, then a refresh that
 * derives the counter, the labels and the enabled states from the text and the flags for refining
 * and saving. Accepting emits the trimmed text at once or, when the caller gave a save, awaits
 * that first with the sheet blocked. Accept and discard both end in closeRequested, which open()
 * connects to the overlay; a widget built without open() needs its owner to listen for it.
 */
#include "design/PromptDraftSheet.h"

#include "design/BottomSheet.h"
#include "design/HalvoStyle.h"
#include "design/PromptPrepareButton.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

constexpr int minimumLines = 3;
constexpr int maximumLines = 10;

// Starts at the parent, not at the widget itself, and returns null when no overlay lies above it,
// so the caller has to test the result.
Overlay *enclosingOverlay(QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<Overlay *>(w))
            return overlay;
    }
    return nullptr;
}

} // namespace

PromptDraftSheet::PromptDraftSheet(QString content, int maxLength, PromptDraftOptions options, QWidget *parent)
    : QWidget(parent), _maxLength(maxLength), _options(std::move(options))
{
    setObjectName(QStringLiteral("prompt-draft-sheet-content"));
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);

    auto *title = new ThemedLabel(_options.title.value_or(tx("Refine prompt", "Prompt aufbereiten")),
                                  type.headlineSmall, this);
    title->setObjectName(QStringLiteral("prepared-prompt-title"));
    column->addWidget(title);
    column->addSpacing(8);
    auto *description = new ThemedLabel(
        _options.description.value_or(tx("Check the suggestion. Your draft only changes when you tap Apply.",
                                         "Prüfe den Vorschlag. Erst mit Übernehmen ändert sich dein Entwurf.")),
        type.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    description->setObjectName(QStringLiteral("prepared-prompt-description"));
    column->addWidget(description);
    column->addSpacing(20);

    const QString label = tx("Suggestion", "Vorschlag");
    auto *fieldLabel = new ThemedLabel(label, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    column->addWidget(fieldLabel);
    column->addSpacing(4);
    _input = new QPlainTextEdit(this);
    _input->setObjectName(QStringLiteral("prepared-prompt"));
    _input->setAccessibleName(label);
    _input->setTabChangesFocus(true);
    // Set before the limit is watched: a draft that is already too long is
    // shown whole, and only new typing is held to the limit.
    _input->setPlainText(content);
    _input->moveCursor(QTextCursor::End);
    column->addWidget(_input);
    // The incoming length counts as the last one: with a limit of 100 and a draft of 130, the
    // first edit is held to 130, not to 100.
    _lastLength = content.size();
    connect(_input, &QPlainTextEdit::textChanged, this, [this] {
        // Cutting the text in _limitTyping() fires textChanged again. The flag makes that nested
        // call return, so height and refresh run once, on the text that is left.
        if (_limiting)
            return;
        _limitTyping();
        _fitFieldHeight();
        _refresh();
    });

    auto *belowField = new QHBoxLayout;
    belowField->setContentsMargins(0, 4, 0, 0);
    if (_options.preparePurpose) {
        // The button works on this sheet's own field and limit. Its busy callback sets _refining,
        // which closes canAccept() for that time but leaves the field open for typing.
        _prepareButton = new PromptPrepareButton(
            _input, _maxLength, *_options.preparePurpose, _options.agentId, true,
            [this](bool busy) {
                _refining = busy;
                _refresh();
            },
            [this] { _refresh(); }, this);
        belowField->addWidget(_prepareButton);
    }
    belowField->addStretch(1);
    _counter = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    _counter->setObjectName(QStringLiteral("prepared-prompt-counter"));
    _counter->setSingleLine(true);
    belowField->addWidget(_counter, 0, Qt::AlignTop);
    column->addLayout(belowField);

    if (_options.original) {
        column->addSpacing(8);
        auto *toggle = new QToolButton(this);
        toggle->setObjectName(QStringLiteral("prepared-prompt-original"));
        toggle->setText(tx("Original text", "Ursprünglicher Text"));
        toggle->setCheckable(true);
        toggle->setChecked(false);
        toggle->setArrowType(Qt::RightArrow);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setAutoRaise(true);
        column->addWidget(toggle, 0, Qt::AlignLeft);
        // The user's own earlier text, shown as it is and never as markup.
        auto *original = new QLabel(this);
        original->setObjectName(QStringLiteral("prepared-prompt-original-text"));
        original->setTextFormat(Qt::PlainText);
        original->setText(*_options.original);
        original->setWordWrap(true);
        original->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        original->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        original->setVisible(false);
        column->addWidget(original);
        // The label is the context object of this connection, so the lambda and the pointers it
        // captured are dropped when the label is destroyed.
        connect(toggle, &QToolButton::toggled, original, [toggle, original](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            original->setVisible(open);
        });
    }

    column->addSpacing(16);
    auto *acceptButton = new QPushButton(this);
    acceptButton->setObjectName(QStringLiteral("prepared-prompt-accept"));
    setButtonVariant(acceptButton, ButtonVariant::filled);
    column->addWidget(acceptButton);
    _acceptButton = acceptButton;
    // The returned task runs on by itself; the click has nothing to wait for.
    connect(acceptButton, &QPushButton::clicked, this, [this] { accept(); });

    column->addSpacing(8);
    auto *discardButton = new QPushButton(tx("Discard", "Verwerfen"), this);
    discardButton->setObjectName(QStringLiteral("prepared-prompt-discard"));
    setButtonVariant(discardButton, ButtonVariant::text);
    column->addWidget(discardButton);
    _discardButton = discardButton;
    connect(discardButton, &QPushButton::clicked, this, [this] {
        if (!_saving)
            emit closeRequested(QVariant());
    });

    // The text was set before textChanged was connected, so the first sizing and refresh are
    // called by hand. They come last because _refresh() writes to the counter and both buttons,
    // which must exist by then.
    _fitFieldHeight();
    _refresh();
}

PromptDraftSheet::~PromptDraftSheet() = default;

QCoro::Task<std::optional<QString>> PromptDraftSheet::open(QWidget *context, QString content, int maxLength,
                                                          PromptDraftOptions options)
{
    auto *view = new PromptDraftSheet(std::move(content), maxLength, std::move(options));
    auto *sheet = BottomSheet::open(context, view, QStringLiteral("prompt-draft-sheet"));
    connect(view, &PromptDraftSheet::closeRequested, sheet, &Overlay::finish);
    view->_input->setFocus();
    // The coroutine sleeps here until the sheet has a result, and nothing below touches the view
    // or the context, which may be gone by then. An invalid result becomes nullopt; an accepted
    // text is never empty, because canAccept() refuses blank drafts.
    const QVariant result = co_await sheet->result();
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

QString PromptDraftSheet::text() const
{
    return _input->toPlainText();
}

bool PromptDraftSheet::canAccept() const
{
    const QString current = _input->toPlainText();
    // The length is taken before trimming, in UTF-16 code units, and so matches the counter: with
    // a limit of 5, "abcd" followed by two spaces counts 6 and is refused.
    return !_refining && !_saving && !current.trimmed().isEmpty() && current.size() <= _maxLength;
}

QCoro::Task<void> PromptDraftSheet::accept()
{
    if (!canAccept())
        co_return;
    // Read once, before the save, so that the string given to onAccept and the one sent with
    // closeRequested are the same.
    const QString text = _input->toPlainText().trimmed();
    if (!_options.onAccept) {
        emit closeRequested(text);
        co_return;
    }
    QPointer<PromptDraftSheet> self(this);
    // Held here: the sheet, and the action with it, may go while it runs.
    const std::function<QCoro::Task<bool>(QString)> onAccept = _options.onAccept;
    // Set before the await, so that a second click during the save fails canAccept() and starts no
    // second save.
    _setSaving(true);
    bool saved = false;
    try {
        saved = co_await onAccept(text);
    } catch (...) {
        // A save that throws has not saved; the text stays for another try.
        saved = false;
    }
    // The sheet may have been destroyed during the await. This test has to come before any use of
    // a member or signal, which would otherwise reach through a dangling pointer.
    if (!self)
        co_return;
    if (!saved) {
        _setSaving(false);
        co_return;
    }
    // After a successful save _saving stays true, so the buttons remain disabled while the sheet
    // closes and another accept() returns at its first check.
    emit closeRequested(text);
}

// The overlay is looked up on each call, not stored by the constructor, because open() creates
// this view before the sheet that holds it.
void PromptDraftSheet::_setSaving(bool saving)
{
    _saving = saving;
    // While the save runs, Escape and the scrim must not close the sheet
    // under it either.
    if (Overlay *overlay = enclosingOverlay(this))
        overlay->setBlocked(saving);
    _refresh();
}

void PromptDraftSheet::_refresh()
{
    const qsizetype length = _input->toPlainText().size();
    _counter->setText(QStringLiteral("%1/%2").arg(length).arg(_maxLength));
    // Saving locks the field, the refine button and Discard, while refining locks only the accept
    // button, by way of canAccept(). After a failed save this same call opens them again.
    _input->setEnabled(!_saving);
    if (_prepareButton)
        _prepareButton->setActionEnabled(!_saving);
    _acceptButton->setText(_saving ? tx("Saving …", "Wird gespeichert …")
                                   : _options.acceptLabel.value_or(tx("Apply", "Übernehmen")));
    _acceptButton->setEnabled(canAccept());
    _discardButton->setEnabled(!_saving);
}

void PromptDraftSheet::_limitTyping()
{
    // Typing may fill the field up to the limit, or, in a draft that came in
    // longer, never make it longer than it was.
    _limiting = true;
    // The ceiling follows an overlong draft down: with a limit of 100 and a last length of 130 it
    // is 130, after a cut to 110 it is 110, and from 100 downwards it stays at 100.
    dropExcess(_input, qMax<qsizetype>(_maxLength, _lastLength));
    _limiting = false;
    _lastLength = _input->toPlainText().size();
}

void PromptDraftSheet::_fitFieldHeight()
{
    // Between three and ten lines, growing with the text; longer text scrolls.
    const QFontMetrics metrics(_input->font());
    // The layout of a QPlainTextEdit reports its document height in lines, not pixels, so it can
    // be bounded as a line count and multiplied by the line spacing below. An empty field gives 1
    // and is raised to 3; 14 lines are held to 10.
    const int lines = qBound(minimumLines, int(_input->document()->size().height()), maximumLines);
    const QMargins frame = _input->contentsMargins();
    const int height = lines * metrics.lineSpacing() + int(2 * _input->document()->documentMargin()) + frame.top()
                       + frame.bottom() + 2 * _input->frameWidth();
    _input->setFixedHeight(height);
}

} // namespace halvo
