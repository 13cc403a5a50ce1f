/*
 * Lays out a clickable row of icon, wrapped text, optional note and end buttons, and estimates
 * such a row's height without building it. The estimate repeats the layout's margins, widths and
 * spacing as numbers, so a change to one has to be made in the other.
 */
#include "features/agents/KnowledgeRow.h"

#include "design/CompactRow.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

KnowledgeRow::KnowledgeRow(const QString &key, const QString &icon, Text kind, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    // As tall as the wrapped text at the row's real width (a fixed height
    // would keep the one its hint gives for a wider row, and cut the text).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    bindText(this, kind, TextSlot::accessibleName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(0);
    _icon = new IconView(icon, 20, ColorRole::onSurfaceVariant, this);
    _icon->setFixedWidth(40);
    bindText(_icon, std::move(kind), TextSlot::toolTip);
    row->addWidget(_icon, 0, Qt::AlignTop);
    auto *texts = _texts = new QVBoxLayout;
    texts->setSpacing(2);
    _text = new ThemedLabel(text, currentTheme().text.bodyMedium, this);
    _text->setObjectName(key + QStringLiteral("-text"));
    _text->setMaximumLines(4);
    // Lets presses on the text through to the row, which is the button. The note gets the same.
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_text);
    row->addLayout(texts, 1);
    _buttons = new QHBoxLayout;
    _buttons->setSpacing(0);
    row->addSpacing(4);
    row->addLayout(_buttons);
}

GlyphButton *KnowledgeRow::addButton(const QString &glyph, const QString &suffix, Text label)
{
    // The key is built from the row's object name, so the row must keep the name its constructor
    // gave it.
    GlyphButton *button = GlyphButton::make(this, glyph, objectName() + QLatin1Char('-') + suffix, std::move(label),
                                            18, 32);
    _buttons->addWidget(button, 0, Qt::AlignTop);
    return button;
}

void KnowledgeRow::setNote(Text note)
{
    // The label is made on the first call only; later calls bind a new text to the same one, so
    // notes do not pile up.
    if (!_note) {
        _note = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
        _note->setObjectName(objectName() + QStringLiteral("-note"));
        _note->setAttribute(Qt::WA_TransparentForMouseEvents);
        _texts->addWidget(_note);
    }
    bindText(_note, std::move(note));
}

void KnowledgeRow::paintEvent(QPaintEvent *)
{
    paintRowHighlight(this, 0.05);
}

int knowledgeRowHeight(TextExtent text, int width, int buttons, TextExtent note)
{
    // At width 360 with two buttons the text gets 360 - 40 - 4 - 64 = 252. The lower bound of 1
    // keeps a very narrow row from giving zero or a negative width.
    const TypeScale &type = currentTheme().text;
    // The icon's column, the gap before the buttons, the buttons.
    const int textWidth = qMax(1, width - 40 - 4 - 32 * buttons);
    // The last argument matches the four lines the row's label is limited to.
    int texts = estimatedTextHeight(type.bodyMedium, text, textWidth, 4);
    // The added 2 is the spacing between text and note in the row's layout.
    if (note.length > 0)
        texts += 2 + estimatedTextHeight(type.bodySmall, note, textWidth);
    // The tallest column decides: a text 20 high gives 10 + 32 + 10 = 52 beside buttons, and 40
    // without them.
    return 10 + qMax(buttons > 0 ? 32 : 20, texts) + 10;
}

QPushButton *makeTextButton(const QString &key, Text label, QWidget *parent, bool danger)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(key);
    bindText(button, label);
    bindText(button, std::move(label), TextSlot::accessibleName);
    setButtonVariant(button, danger ? ButtonVariant::dangerText : ButtonVariant::text);
    return button;
}

} // namespace halvo
