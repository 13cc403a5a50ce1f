/*
 * Lets the user edit one text in a bottom sheet and save it through an asynchronous action.
 * editText() opens the sheet and waits for its result; the editor reports success with saved(),
 * which finishes the sheet. Each change in the field first enforces the length limit, then fits
 * the height and then refreshes the counter and buttons. The flags _saving and _preparing block
 * saving, and _refresh() carries them over to the widgets, so it has to run after either changes.
 */
#include "design/TextEditorSheet.h"

#include "design/BottomSheet.h"
#include "design/BusyButton.h"
#include "design/Perform.h"
#include "design/PromptPrepareButton.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

namespace halvo {

namespace {
constexpr int fewestLines = 2;
constexpr int mostLines = 5;
} // namespace

QCoro::Task<void> editText(QWidget *context, QString initialText, int maxLength, TextSaveAction onSave,
                           QString title, TextEditOptions options)
{
    auto *editor = new TextEditorSheet(std::move(title), initialText, maxLength, std::move(onSave), std::move(options));
    BottomSheet *sheet = BottomSheet::open(context, editor, QStringLiteral("edit-text-sheet"));
    // With the sheet as context, the connection ends when the sheet is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(editor, &TextEditorSheet::saved, sheet, [sheet] { sheet->finish(true); });
    editor->field()->setFocus();
    co_await sheet->result();
}

// A text that is already too long is accepted as it is: with a limit of 100 and 130 characters
// given, _allowed starts at 130.
TextEditorSheet::TextEditorSheet(QString title, const QString &initialText, int maxLength, TextSaveAction onSave,
                                 TextEditOptions options, QWidget *parent)
    : QWidget(parent), _maxLength(maxLength), _onSave(std::move(onSave)), _options(std::move(options)),
      _allowed(qMax<qsizetype>(maxLength, initialText.size()))
{
    setObjectName(QStringLiteral("edit-text"));
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);

    auto *heading = new ThemedLabel(title, type.headlineSmall, this);
    heading->setObjectName(QStringLiteral("edit-text-title"));
    column->addWidget(heading);
    column->addSpacing(16);

    _field = new QPlainTextEdit(this);
    _field->setObjectName(QStringLiteral("edit-text-field"));
    _field->setAccessibleName(title);
    // Tab moves on to the next control and is not typed into the text.
    _field->setTabChangesFocus(true);
    _field->setPlainText(initialText);
    _field->moveCursor(QTextCursor::End);
    column->addWidget(_field);
    // Connected after the initial text is set, because the handler uses the counter and the save
    // button, which are created further down.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        if (_holding)
            return;
        _holdToLimit();
        _fitHeight();
        _refresh();
    });

    auto *below = new QHBoxLayout;
    below->setContentsMargins(0, 4, 0, 0);
    // Without a purpose _prepare stays null, which _refresh() checks for.
    if (_options.preparePurpose) {
        _prepare = new PromptPrepareButton(
            _field, _maxLength, *_options.preparePurpose, _options.agentId, true,
            [this](bool busy) {
                _preparing = busy;
                _refresh();
            },
            [this] { _refresh(); }, this);
        below->addWidget(_prepare);
    }
    below->addStretch(1);
    _counter = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    _counter->setObjectName(QStringLiteral("edit-text-counter"));
    _counter->setSingleLine(true);
    below->addWidget(_counter, 0, Qt::AlignTop);
    column->addLayout(below);
    column->addSpacing(16);

    _saveButton = new BusyButton(QString(), Text("Save", "Speichern"), this);
    _saveButton->setObjectName(QStringLiteral("edit-text-save"));
    _saveButton->setIconSize({0, 0});
    column->addWidget(_saveButton);
    // The task runs on by itself; the click has nothing to wait for.
    connect(_saveButton, &QPushButton::clicked, this, [this] { save(); });

    // The initial text did not pass through the handler, so height, counter and buttons are set up
    // here once.
    _fitHeight();
    _refresh();
}

QString TextEditorSheet::text() const
{
    return _field->toPlainText();
}

// The upper limit counts the text as typed, the lower one the trimmed text: with minLength 3, two
// letters between spaces cannot be saved. A text that came in too long can be edited but not saved
// until it is within _maxLength. Sizes are UTF-16 units, so an emoji counts as two or more.
bool TextEditorSheet::canSave() const
{
    const QString current = text();
    return !_saving && !_preparing && current.size() <= _maxLength && current.trimmed().size() >= _options.minLength;
}

QCoro::Task<void> TextEditorSheet::save()
{
    // Also turns away a second call while a save is running, since canSave() is false then.
    if (!canSave())
        co_return;
    QPointer<TextEditorSheet> self(this);
    const QString trimmed = text().trimmed();
    // Held here: the sheet may close while the save runs; the save goes on.
    const TextSaveAction action = _onSave;
    // Set before the wait, so the field is read-only and the button blocked while the action runs.
    _saving = true;
    _refresh();
    // Captures copies and not the editor, so the action does not depend on this widget.
    UserAction run = [action, trimmed] { return action(trimmed); };
    const bool ok = co_await perform(this, std::move(run));
    // The editor may be gone after the wait, so no member may be touched before this check.
    if (!self)
        co_return;
    // _saving stays true on success, which keeps the text from being saved again while the sheet
    // closes.
    if (ok) {
        emit saved();
        co_return;
    }
    _saving = false;
    _refresh();
}

void TextEditorSheet::_refresh()
{
    _counter->setText(QStringLiteral("%1/%2").arg(text().size()).arg(_maxLength));
    _field->setReadOnly(_saving);
    if (_prepare)
        _prepare->setActionEnabled(!_saving);
    _saveButton->setBusy(_saving);
    _saveButton->setEnabled(canSave());
}

void TextEditorSheet::_holdToLimit()
{
    // New typing may fill the field up to the limit; a text that came in
    // longer may shrink, never grow.
    _holding = true;
    // Cutting the text changes the field and would call the textChanged handler again; _holding
    // makes it return at once.
    dropExcess(_field, _allowed);
    _holding = false;
    // The allowance follows the text down but not below the limit: with a limit of 100, cutting
    // 130 characters to 120 sets it to 120, and cutting them to 90 sets it to 100.
    _allowed = qMax<qsizetype>(_maxLength, text().size());
}

// The document of a QPlainTextEdit gives its height in lines, not pixels, so it can be bounded as
// a line count: one line gives 2, seven give 5.
void TextEditorSheet::_fitHeight()
{
    // Two to five lines, growing with the text; beyond five it scrolls.
    const int lines = qBound(fewestLines, int(_field->document()->size().height()), mostLines);
    // Adds to the lines what surrounds them: the document margin, the contents margins and the
    // frame, top and bottom. With a line spacing of 20 and a document margin of 4, two lines take
    // 40 + 8 = 48 before the other two are added.
    const int height = lines * _field->fontMetrics().lineSpacing() + int(2 * _field->document()->documentMargin())
                       + _field->contentsMargins().top() + _field->contentsMargins().bottom()
                       + 2 * _field->frameWidth();
    _field->setFixedHeight(height);
}

} // namespace halvo
