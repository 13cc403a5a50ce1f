/*
 * Stacks a label, a line edit and a row of helper text. Changes of error, hint, counter and
 * language all go through _updateLine(), so the row's text, colour and visibility are decided
 * together. A trailing button lies outside the layout and is placed by hand whenever the edit
 * moves or resizes.
 */
#include "design/AccountField.h"

#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace halvo {

AccountField::AccountField(const QString &key, const Text &label, int maxLength, QWidget *parent)
    : QWidget(parent),
      _label(new ThemedLabel(QString(), currentTheme().text.bodyMedium.withWeight(500), this)),
      _edit(new QLineEdit(this)),
      _line(new ThemedLabel(QString(), currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this))
{
    _edit->setObjectName(key);
    limitLength(_edit, maxLength);
    bindText(_label, label);
    bindText(_edit, label, TextSlot::accessibleName);
    _line->setObjectName(key + QStringLiteral("-error"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(_label);
    column->addWidget(_edit);
    _below = new QHBoxLayout;
    _below->setContentsMargins(16, 0, 0, 0);
    _below->addWidget(_line, 1);
    column->addLayout(_below);
    // The error, hint and counter follow the app language.
    onLanguageChange(this, [this] { _updateLine(); });
}

QString AccountField::text() const
{
    return _edit->text();
}

void AccountField::setHint(Text hint)
{
    _hint = std::move(hint);
    _updateLine();
}

void AccountField::showCounter()
{
    // A second call would add another label and connect the signal twice.
    if (_counter)
        return;
    _counter = new ThemedLabel(QString(), currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    _counter->setObjectName(_edit->objectName() + QStringLiteral("-counter"));
    _counter->setSingleLine(true);
    _counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    _below->addWidget(_counter);
    connect(_edit, &QLineEdit::textChanged, this, &AccountField::_updateLine);
    _updateLine();
}

void AccountField::setError(std::optional<Text> error)
{
    _error = std::move(error);
    _updateLine();
}

std::optional<QString> AccountField::error() const
{
    if (!_error)
        return std::nullopt;
    // Evaluated at each call rather than stored as a string, so it matches what _updateLine()
    // would show now.
    return (*_error)();
}

void AccountField::setTrailing(QAbstractButton *button)
{
    _trailing = button;
    // A sibling over the field's end, so it stays usable while the field is disabled.
    button->setParent(this);
    button->raise();
    button->setFixedSize(40, 40);
    _edit->setTextMargins(0, 0, 40, 0);
    // The layout may move or resize the edit after this call; the filter lets the button follow
    // it.
    _edit->installEventFilter(this);
    _placeTrailing();
}

bool AccountField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _edit && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        _placeTrailing();
    return QWidget::eventFilter(watched, event);
}

void AccountField::_placeTrailing()
{
    // Centred vertically and 6 pixels in from the right end: for an edit at x 0, 300 wide and 56
    // high, a 40-pixel button lands at x 254, 8 below the edit's top.
    if (_trailing)
        _trailing->move(_edit->x() + _edit->width() - _trailing->width() - 6,
                        _edit->y() + (_edit->height() - _trailing->height()) / 2);
}

void AccountField::_updateLine()
{
    // The texts are called anew here, which is how a language change reaches a line already on
    // screen.
    _line->setText(_error ? (*_error)() : _hint ? (*_hint)() : QString());
    _line->setColorRole(_error ? ColorRole::error : ColorRole::onSurfaceVariant);
    // With a counter the line stays visible even when empty, so its stretch keeps holding the
    // space to the counter's left.
    _line->setVisible(!_line->text().isEmpty() || _counter);
    if (_counter)
        _counter->setText(QStringLiteral("%1/%2").arg(_edit->text().size()).arg(lengthLimit(_edit)));
}

} // namespace halvo
