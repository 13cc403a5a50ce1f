/*
 * Puts a refine action and its undo beside a text field. Refining reads the field, asks the
 * nearest preparer for a suggestion, lets the user edit it in a PromptDraftSheet and writes the
 * accepted text back if the field has not changed since. Each public constructor wraps its kind of
 * field in a pair of callbacks, so the rest of the code treats both alike. prepare() brackets the
 * whole run with the busy report, _refine() does the steps between, and both test a QPointer after
 * waiting because the widget may be destroyed meanwhile.
 */
#include "design/PromptPrepareButton.h"

#include "design/ButtonSpinner.h"
#include "design/TextBinding.h"
#include "design/Icons.h"
#include "design/MessageBar.h"
#include "design/PerformDraftAction.h"
#include "design/PromptDraftSheet.h"
#include "design/PromptPreparer.h"
#include "design/Theme.h"
#include "l10n/Language.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>

#include <exception>

namespace halvo {

namespace {
constexpr int glyphSize = 20;
constexpr int ringSize = 18;
constexpr int buttonExtent = 40;
} // namespace

// The caller's text field, whichever kind it is. It may go away before the
// button does; then it reads as empty and ignores writes.
class PromptPrepareButton::Field {
public:
    std::function<QString()> text;
    // The whole text, with the cursor collapsed at its end.
    std::function<void(const QString &)> replace;
};

namespace {

std::unique_ptr<PromptPrepareButton::Field> plainTextField(QPlainTextEdit *edit)
{
    QPointer<QPlainTextEdit> field(edit);
    auto result = std::make_unique<PromptPrepareButton::Field>();
    result->text = [field] { return field ? field->toPlainText() : QString(); };
    result->replace = [field](const QString &text) {
        if (!field)
            return;
        // setPlainText() clears the editor's own undo history, so the usual undo key cannot bring
        // the earlier text back; undo() below does that from its stored copy.
        field->setPlainText(text);
        field->moveCursor(QTextCursor::End);
    };
    return result;
}

std::unique_ptr<PromptPrepareButton::Field> lineField(QLineEdit *edit)
{
    QPointer<QLineEdit> field(edit);
    auto result = std::make_unique<PromptPrepareButton::Field>();
    result->text = [field] { return field ? field->text() : QString(); };
    result->replace = [field](const QString &text) {
        if (!field)
            return;
        field->setText(text);
        field->setCursorPosition(int(text.size()));
    };
    return result;
}

} // namespace

// A round icon button that can stand in a progress ring for its glyph.
class PromptPrepareButton::IconButton : public QAbstractButton {
public:
    IconButton(const QString &glyph, QWidget *parent) : QAbstractButton(parent), _glyph(glyph), _spinner(this)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(buttonExtent, buttonExtent);
    }

    void setSpinning(bool spinning) { _spinner.setSpinning(spinning); }
    bool isSpinning() const { return _spinner.isSpinning(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = themeColors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (isEnabled() && (isDown() || underMouse())) {
            QColor layer = c.onSurfaceVariant;
            // The pressed state is tested first, so a button that is both pressed and hovered gets
            // the stronger layer.
            layer.setAlphaF(isDown() ? 0.12 : 0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer);
            painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        }
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(c.primary, 2));
            painter.drawEllipse(box.adjusted(3, 3, -3, -3));
        }
        // The ring takes the place of the glyph, hence the early return. A focus mark is already
        // painted at this point and stays visible around the ring.
        if (_spinner.isSpinning()) {
            _spinner.paint(painter, box.center(), ringSize, c.primary);
            return;
        }
        QColor glyph = c.onSurfaceVariant;
        if (!isEnabled())
            glyph.setAlphaF(0.38);
        painter.drawPixmap(QPointF(box.center().x() - glyphSize / 2.0, box.center().y() - glyphSize / 2.0),
                           iconPixmap(_glyph, glyphSize, glyph, devicePixelRatioF()));
    }

private:
    QString _glyph;
    ButtonSpinner _spinner;
};

QString promptChangedMeanwhileText()
{
    return tx("Your text has changed in the meantime. Refine the current draft again.",
              "Dein Text hat sich inzwischen geändert. Bereite den aktuellen Entwurf erneut auf.");
}

PromptPrepareButton::PromptPrepareButton(QPlainTextEdit *controller, int maxLength, QString purpose,
                                         std::optional<QString> agentId, bool enabled,
                                         std::function<void(bool)> onBusy, std::function<void()> onChanged,
                                         QWidget *parent)
    : PromptPrepareButton(plainTextField(controller), maxLength, std::move(purpose),
                          std::move(agentId), enabled, std::move(onBusy), std::move(onChanged), parent)
{
    // The delegated constructor has already refreshed once; this keeps the buttons in step with
    // later typing. With a null controller the field reads as empty, so the refine button stays
    // disabled.
    if (controller)
        connect(controller, &QPlainTextEdit::textChanged, this, &PromptPrepareButton::_refresh);
}

PromptPrepareButton::PromptPrepareButton(QLineEdit *controller, int maxLength, QString purpose,
                                         std::optional<QString> agentId, bool enabled,
                                         std::function<void(bool)> onBusy, std::function<void()> onChanged,
                                         QWidget *parent)
    : PromptPrepareButton(lineField(controller), maxLength, std::move(purpose), std::move(agentId),
                          enabled, std::move(onBusy), std::move(onChanged), parent)
{
    if (controller)
        connect(controller, &QLineEdit::textChanged, this, &PromptPrepareButton::_refresh);
}

PromptPrepareButton::PromptPrepareButton(std::unique_ptr<Field> field, int maxLength, QString purpose,
                                         std::optional<QString> agentId, bool enabled,
                                         std::function<void(bool)> onBusy, std::function<void()> onChanged,
                                         QWidget *parent)
    : QWidget(parent),
      _field(std::move(field)),
      _maxLength(maxLength),
      _purpose(std::move(purpose)),
      _agentId(std::move(agentId)),
      _enabled(enabled),
      _onBusy(std::move(onBusy)),
      _onChanged(std::move(onChanged))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _prepareButton = new IconButton(QStringLiteral("auto_fix_high"), this);
    _prepareButton->setObjectName(QStringLiteral("prepare-prompt"));
    row->addWidget(_prepareButton);
    // The returned task runs on by itself; the click has nothing to wait for.
    connect(_prepareButton, &QAbstractButton::clicked, this, [this] { prepare(); });

    _undoButton = new IconButton(QStringLiteral("undo"), this);
    _undoButton->setObjectName(QStringLiteral("prepare-prompt-undo"));
    bindText(_undoButton, {"Undo", "Rückgängig"}, TextSlot::toolTip);
    bindText(_undoButton, {"Undo", "Rückgängig"}, TextSlot::accessibleName);
    row->addWidget(_undoButton);
    connect(_undoButton, &QAbstractButton::clicked, this, &PromptPrepareButton::undo);

    // Both buttons must exist before this call, because it writes to each of them.
    _refresh();
}

PromptPrepareButton::~PromptPrepareButton() = default;

void PromptPrepareButton::setActionEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    _refresh();
}

void PromptPrepareButton::_refresh()
{
    const QString text = _field->text();
    // Text made only of white space counts as nothing to refine. prepare() asks for this enabled
    // state as well, so a call from code is held to the same rule as a click.
    _prepareButton->setEnabled(_enabled && !_busy && !text.trimmed().isEmpty());
    _prepareButton->setSpinning(_busy);
    const Text tip = _busy ? Text("Refining …", "Wird aufbereitet …") : Text("Refine prompt", "Prompt aufbereiten");
    bindText(_prepareButton, tip, TextSlot::toolTip);
    bindText(_prepareButton, tip, TextSlot::accessibleName);

    // Undo only makes sense while the field shows exactly what was applied:
    // after any edit, the earlier text is no longer what the user would get back.
    _undoButton->setVisible(_previousText && _appliedText && text == *_appliedText);
    // During a later refinement Undo can stay in view while the field still holds the applied
    // text, but it cannot be used until the run is over.
    _undoButton->setEnabled(_enabled && !_busy);
}

// Changes this button's own state and does not call _onBusy. That lets _refine() end the spinning
// before the sheet opens while the caller stays locked until prepare() finishes.
void PromptPrepareButton::_setBusy(bool busy)
{
    _busy = busy;
    _refresh();
}

QCoro::Task<void> PromptPrepareButton::prepare()
{
    if (_busy || !_prepareButton->isEnabled())
        co_return;
    QPointer<PromptPrepareButton> self(this);
    // This snapshot is both the text that is sent and the one the field is compared with before
    // anything is replaced.
    const QString base = _field->text();
    const std::function<void(bool)> onBusy = _onBusy;
    _setBusy(true);
    if (onBusy)
        onBusy(true);

    std::exception_ptr escaped;
    try {
        co_await _refine(base);
    } catch (...) {
        // The exception is kept rather than thrown on here, so that success and failure take the
        // same path through the unlocking below. If the widget is gone by then, no onBusy(false)
        // is sent.
        escaped = std::current_exception();
    }
    // The caller stays locked until here, however the refinement ended.
    if (self) {
        _setBusy(false);
        if (_onBusy)
            _onBusy(false);
    }
    if (escaped)
        std::rethrow_exception(escaped);
}

QCoro::Task<void> PromptPrepareButton::_refine(QString base)
{
    QPointer<PromptPrepareButton> self(this);
    const PromptPreparer preparer = promptPreparerFor(this);
    // These copies live in the coroutine frame, so the request and the sheet can use them without
    // reading members of a widget that may have been destroyed.
    const QString purpose = _purpose;
    const int maxLength = _maxLength;
    const std::optional<QString> agentId = _agentId;

    QString suggestion;
    // The lambda captures by reference. The references hold because this coroutine stays
    // suspended, with its locals alive, until performDraftAction() is done; the action must not be
    // kept and run after that.
    UserAction request = [&]() -> QCoro::Task<void> {
        suggestion = co_await preparer(base, purpose, maxLength, agentId);
    };
    const bool prepared = co_await performDraftAction(this, std::move(request));
    // The order matters: isVisible() may run only once self is known to be alive. A button hidden
    // during the request drops the suggestion without opening a sheet.
    if (!prepared || !self || !isVisible())
        co_return;

    // The request is over; the caller stays busy while the sheet is open.
    _setBusy(false);
    // With no onAccept the sheet closes as soon as the user accepts, and with no preparePurpose it
    // gets no refine button, so refinements do not nest.
    PromptDraftOptions options;
    options.original = base;
    const std::optional<QString> accepted = co_await PromptDraftSheet::open(this, suggestion, maxLength, options);
    if (!self || !accepted)
        co_return;

    // The comparison is exact: if "Plan trip" was sent and the field now ends in one more space,
    // the suggestion is dropped and the field keeps its text.
    if (_field->text() != base) {
        // Never overwrite what the user typed while reading the suggestion.
        if (isVisible())
            showMessageBar(this, promptChangedMeanwhileText());
        co_return;
    }
    // Both texts are stored before replace(), because that fires textChanged and with it
    // _refresh(), which compares the field with _appliedText to decide whether Undo is shown.
    _previousText = base;
    _appliedText = *accepted;
    _field->replace(*accepted);
    // Called directly as well, since a QLineEdit emits no textChanged when the accepted text
    // equals the one it already holds.
    _refresh();
    if (_onChanged)
        _onChanged();
}

void PromptPrepareButton::undo()
{
    // Repeats the conditions under which the button is shown and enabled, so a direct call cannot
    // overwrite an edited field either.
    if (!_previousText || !_appliedText || _field->text() != *_appliedText || !_enabled || _busy)
        return;
    // Copied out because the resets destroy the stored text, and they come before replace() so
    // that the refresh it triggers already hides Undo. There is one step only: after "a" became
    // "b", undo gives "a", and a second call returns at once.
    const QString previous = *_previousText;
    _previousText.reset();
    _appliedText.reset();
    _field->replace(previous);
    _refresh();
    if (_onChanged)
        _onChanged();
}

} // namespace halvo
