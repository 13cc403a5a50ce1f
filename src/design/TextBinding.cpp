/*
 * Ties texts and callbacks to widgets so they can be applied again in another language. Each
 * binding is a child object of its widget, and there is no separate list: the bindings are found
 * by searching the object tree. bindText() and onLanguageChange() create a binding and apply it at
 * once, reapplyTexts() runs them again for all windows, and boundTexts() sets what a binding would
 * give beside what the slot holds. For that comparison setSlot() and slotText() must pick the same
 * property for the same widget, so a widget type added to one belongs in the other too.
 */
#include "design/TextBinding.h"

#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTextDocument>

#include <optional>

namespace halvo {
namespace {

// A tool tip that shows `text` as it is.
QString plainToolTip(const QString &text)
{
    // Qt shows a tool tip that looks like markup as rich text; names and other
    // texts from the service are shown as they are.
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping makes tags show as typed characters, and pre-wrap keeps line breaks and runs of
    // spaces that rich text would fold together.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The first cast that fits decides. For the text slot, a widget of none of the listed types gets
// the text as its window title; a placeholder for a widget without one is dropped.
void setSlot(QWidget *widget, TextSlot slot, const QString &text)
{
    switch (slot) {
    case TextSlot::text:
        if (auto *label = qobject_cast<ThemedLabel *>(widget))
            label->setText(text);
        else if (auto *plain = qobject_cast<QLabel *>(widget))
            plain->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->setText(text);
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            group->setTitle(text);
        else if (auto *field = qobject_cast<QLineEdit *>(widget))
            field->setText(text);
        else
            widget->setWindowTitle(text);
        return;
    case TextSlot::placeholder:
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            field->setPlaceholderText(text);
        else if (auto *edit = qobject_cast<QTextEdit *>(widget))
            edit->setPlaceholderText(text);
        else if (auto *plainEdit = qobject_cast<QPlainTextEdit *>(widget))
            plainEdit->setPlaceholderText(text);
        return;
    case TextSlot::toolTip:
        widget->setToolTip(plainToolTip(text));
        return;
    case TextSlot::accessibleName:
        widget->setAccessibleName(text);
        return;
    case TextSlot::windowTitle:
        widget->setWindowTitle(text);
        return;
    }
}

// Tests the types in the same order as setSlot(), with the window title as the same last resort. A
// placeholder asked of a widget without one reads as empty.
QString slotText(const QWidget *widget, TextSlot slot)
{
    switch (slot) {
    case TextSlot::text:
        if (auto *label = qobject_cast<const ThemedLabel *>(widget))
            return label->text();
        if (auto *plain = qobject_cast<const QLabel *>(widget))
            return plain->text();
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            return button->text();
        if (auto *group = qobject_cast<const QGroupBox *>(widget))
            return group->title();
        if (auto *field = qobject_cast<const QLineEdit *>(widget))
            return field->text();
        return widget->windowTitle();
    case TextSlot::placeholder:
        if (auto *field = qobject_cast<const QLineEdit *>(widget))
            return field->placeholderText();
        if (auto *edit = qobject_cast<const QTextEdit *>(widget))
            return edit->placeholderText();
        if (auto *plainEdit = qobject_cast<const QPlainTextEdit *>(widget))
            return plainEdit->placeholderText();
        return {};
    case TextSlot::toolTip:
        return widget->toolTip();
    case TextSlot::accessibleName:
        return widget->accessibleName();
    case TextSlot::windowTitle:
        return widget->windowTitle();
    }
    return {};
}

// Lives as a child of the widget it serves, so it goes with it and is found
// by walking the windows' children.
class TextBinding : public QObject {
    Q_OBJECT
public:
    // Fills the slot of `owner` with `text`.
    TextBinding(QWidget *owner, TextSlot slot, Text text) : QObject(owner), slot(int(slot)), text(std::move(text)) {}
    // Runs `apply`, free-form.
    TextBinding(QWidget *owner, std::function<void()> apply) : QObject(owner), slot(-1), freeForm(std::move(apply)) {}

    // The text is a callable evaluated on each run, which is how the same binding gives another
    // wording after a language change. The cast holds because both constructors take a QWidget as
    // the parent.
    void apply() const
    {
        if (text)
            setSlot(static_cast<QWidget *>(parent()), TextSlot(slot), (*text)());
        else
            freeForm();
    }

    // The TextSlot it fills, or -1 for a free-form binding.
    int slot;
    // What a slot binding shows (none for a free-form one).
    std::optional<Text> text;
    // Empty for a slot binding. apply() calls it unchecked, so a free-form binding needs a real
    // callable.
    std::function<void()> freeForm;
};

} // namespace

void bindText(QWidget *widget, Text text, TextSlot slot)
{
    if (!widget)
        return;
    // Direct children only: a deeper search would also find bindings of widgets inside this one
    // and overwrite their text.
    for (TextBinding *binding : widget->findChildren<TextBinding *>(Qt::FindDirectChildrenOnly))
        if (binding->slot == int(slot)) {
            // Changing the binding in place keeps one per slot. With two, the one applied last
            // would win at each language change.
            binding->text = std::move(text);
            binding->apply();
            return;
        }
    (new TextBinding(widget, slot, std::move(text)))->apply();
}

// Unlike bindText(), a second call for the same owner adds a callback and leaves the earlier one
// running. The callback can run for as long as the owner lives, so whatever it captures must live
// that long or be guarded.
void onLanguageChange(QWidget *owner, std::function<void()> apply)
{
    if (!owner)
        return;
    (new TextBinding(owner, std::move(apply)))->apply();
}

void reapplyTexts()
{
    // Collected first: applying one binding may delete widgets with others.
    QList<QPointer<TextBinding>> bindings;
    // A dialog with a parent is a top-level widget and also a descendant of its parent's window,
    // so its bindings can be collected twice. A callback must therefore give the same result when
    // it runs again.
    for (QWidget *window : QApplication::topLevelWidgets())
        for (TextBinding *binding : window->findChildren<TextBinding *>())
            bindings.append(binding);
    // A binding deleted by an earlier one is null by now and skipped. One created during the loop
    // is not in the list, but was already applied when it was made.
    for (const QPointer<TextBinding> &binding : std::as_const(bindings))
        if (binding)
            binding->apply();
}

QList<BoundText> boundTexts(const QWidget *root)
{
    QList<BoundText> texts;
    if (!root)
        return texts;
    // findChildren() does not return the root itself, so its own bindings are taken first; below
    // it, each widget adds just its direct ones, so none is listed twice.
    QList<TextBinding *> bindings = root->findChildren<TextBinding *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *widget : root->findChildren<QWidget *>())
        bindings += widget->findChildren<TextBinding *>(Qt::FindDirectChildrenOnly);
    for (const TextBinding *binding : std::as_const(bindings)) {
        // A free-form binding has no slot to compare.
        if (!binding->text)
            continue;
        auto *widget = static_cast<QWidget *>(binding->parent());
        const auto slot = TextSlot(binding->slot);
        texts.append({widget, slot, (*binding->text)(), slotText(widget, slot)});
    }
    return texts;
}

} // namespace halvo

#include "TextBinding.moc"
