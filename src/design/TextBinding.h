#pragma once
#include "l10n/Text.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace halvo {

// Where a bound text goes.
enum class TextSlot { text, placeholder, toolTip, accessibleName, windowTitle };

// Shows `text` in the widget's slot now and again after every change of the
// app language, for as long as the widget lives: labels, buttons (text), text
// fields (placeholder), any widget (tool tip, accessible name, window title).
// Binding a slot again replaces its earlier binding.
void bindText(QWidget *widget, Text text, TextSlot slot = TextSlot::text);

// Runs `apply` now and again after every change of the app language, for as
// long as `owner` lives: for what depends on the language without being one
// widget's text (navigation entries, formatted values, a list's rows).
void onLanguageChange(QWidget *owner, std::function<void()> apply);

// The app language changed: every binding in every window applies its text
// again, in place; pages, their stacks and what the user typed stay.
void reapplyTexts();

// A text bound with bindText(): what it reads in the current language and
// what its widget's slot shows now. The two differ when something set the
// slot directly after binding it, so the next language change undoes it.
struct BoundText {
    QWidget *widget;
    TextSlot slot;
    QString text;
    QString shown;
};

// Every text bound to `root` or to a widget under it.
QList<BoundText> boundTexts(const QWidget *root);

} // namespace halvo
