/*
 * Provides a labelled text field with optional help, a button that can hide or show its
 * characters, and an error line for forms. Hiding has to be switched on once per field; this
 * creates the eye button, which the echo and placement helpers then use without checking for it.
 * The button floats over the line edit outside the layout, so an event filter moves it whenever
 * the edit is resized or moved.
 */
#include "features/agents/SecretFormParts.h"

#include "design/GlyphButton.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace halvo {

FormField::FormField(const QString &key, Text label, int maxLength, QWidget *parent) : QWidget(parent)
{
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    bindText(title, label);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    _edit = new QLineEdit(this);
    _edit->setObjectName(key);
    bindText(_edit, label, TextSlot::accessibleName);
    // No input method may learn or suggest from these fields.
    _edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    limitLength(_edit, maxLength);
    row->addWidget(_edit, 1);
    column->addLayout(row);
}

QString FormField::text() const
{
    return _edit->text();
}

void FormField::setHint(Text hint)
{
    bindText(_edit, std::move(hint), TextSlot::placeholder);
}

void FormField::setHelp(Text help)
{
    // The label is created on first use, so fields without help have no empty line; later calls
    // just bind a new text to it.
    if (!_help) {
        _help = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
        _help->setMaximumLines(3);
        layout()->addWidget(_help);
    }
    bindText(_help, std::move(help));
}

void FormField::hideCharacters(const QString &eyeKey, Text show, Text hide)
{
    _show = std::move(show);
    _hide = std::move(hide);
    _eye = GlyphButton::make(this, QStringLiteral("visibility"), eyeKey, *_show, 20, 40, GlyphButton::Feel::standard);
    // The eye sits inside the field at its end; the typed text stops before it.
    _eye->raise();
    _edit->setTextMargins(0, 0, _eye->width(), 0);
    _edit->installEventFilter(this);
    _placeEye();
    connect(_eye, &QAbstractButton::clicked, this, [this] {
        _shown = !_shown;
        _applyEcho();
    });
    _applyEcho();
}

bool FormField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _edit && _eye && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        _placeEye();
    // The event is only observed; the base class returns false, so the edit still handles it.
    return QWidget::eventFilter(watched, event);
}

void FormField::_placeEye()
{
    // Aligned to the right with a gap of 6 and centred vertically. An edit at x 0 that is 300
    // wide, with an eye 40 wide, puts the eye at 300 - 40 - 6 = 254.
    _eye->move(_edit->x() + _edit->width() - _eye->width() - 6, _edit->y() + (_edit->height() - _eye->height()) / 2);
}

bool FormField::showsCharacters() const
{
    // Without an eye button the characters were never hidden.
    return _shown || !_eye;
}

void FormField::setEditable(bool editable)
{
    // Read-only instead of disabled, so the text can still be selected.
    _edit->setReadOnly(!editable);
    if (_eye)
        _eye->setEnabled(editable);
}

void FormField::_applyEcho()
{
    _edit->setEchoMode(_shown ? QLineEdit::Normal : QLineEdit::Password);
    _eye->setGlyph(_shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"));
    const Text &tip = _shown ? *_hide : *_show;
    bindText(_eye, tip, TextSlot::toolTip);
    bindText(_eye, tip, TextSlot::accessibleName);
}

ThemedLabel *makeFormError(const QString &key, QWidget *parent)
{
    auto *label = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::error), parent);
    label->setObjectName(key);
    label->hide();
    return label;
}

void setFormError(ThemedLabel *label, const QString &text)
{
    label->setText(text);
    // A hidden label takes no room in the layout, so the form closes up when the error is cleared.
    label->setVisible(!text.isEmpty());
}

} // namespace halvo
