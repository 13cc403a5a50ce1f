#pragma once
#include "design/RowHeights.h"
#include "design/TextBinding.h"

#include <QAbstractButton>
#include <QList>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace halvo {

class GlyphButton;
class IconView;
class ThemedLabel;

// One remembered text in a knowledge list: an icon whose tooltip says what
// kind of text it is, the text cut after four lines, an optional small muted
// line under it, and small buttons at the end. A tap on the row edits it.
class KnowledgeRow : public QAbstractButton {
    Q_OBJECT
public:
    KnowledgeRow(const QString &key, const QString &icon, Text kind, const QString &text, QWidget *parent = nullptr);

    // A small button at the row's end, keyed "<row key>-<suffix>".
    GlyphButton *addButton(const QString &glyph, const QString &suffix, Text label);
    void setNote(Text note);

    ThemedLabel *textLabel() const { return _text; }
    IconView *iconView() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    IconView *_icon;
    ThemedLabel *_text;
    ThemedLabel *_note = nullptr;
    QVBoxLayout *_texts;
    QHBoxLayout *_buttons;
};

// How tall a row is at `width`, told without making it: the extent of its
// text (as shown), the number of small buttons at its end, and the extent of
// the muted note under the text (none when empty). A made row corrects it.
int knowledgeRowHeight(TextExtent text, int width, int buttons, TextExtent note = {});

// A text button in the primary colour (or the error colour when `danger`).
QPushButton *makeTextButton(const QString &key, Text label, QWidget *parent, bool danger = false);

} // namespace halvo
