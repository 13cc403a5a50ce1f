#pragma once
#include "design/ButtonSpinner.h"
#include "design/TextBinding.h"
#include "design/Theme.h"

#include <QAbstractButton>

namespace halvo {

// The app's round button of one glyph of the icon font: plain (a hover layer
// only), tonal or filled; it can show itself selected (an open panel, an open
// menu) and a turning ring in place of its glyph while its action runs. Its
// colours are roles, looked up when painting, so a change of brightness
// repaints it right.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { plain, tonal, filled };
    // How it answers the pointer and focus, per place:
    // standard: a hover layer in the glyph's colour, a thin focus ring;
    // chat: the chat page's, a circle 2 pixels inside the box, a muted hover
    //       and press layer and a bold focus ring;
    // list: the lists' headers', a soft layer on hover, press and focus.
    enum class Feel { standard, chat, list };

    GlyphButton(const QString &glyph, int glyphSize, QSize box, Look look = Look::plain,
                ColorRole glyphColor = ColorRole::onSurfaceVariant, QWidget *parent = nullptr);
    // The common icon button: a 24-pixel glyph in a 40-pixel circle.
    explicit GlyphButton(const QString &glyph, ColorRole glyphColor = ColorRole::onSurfaceVariant,
                         QWidget *parent = nullptr);

    // A button with its view key and its label as tooltip and accessible name.
    static GlyphButton *make(QWidget *parent, const QString &glyph, const QString &key, Text label,
                             int glyphSize = 20, int extent = 40, Feel feel = Feel::chat);

    QString glyph() const { return _glyph; }
    void setGlyph(const QString &glyph);
    void setGlyphColor(ColorRole role);
    void setLook(Look look);
    void setFeel(Feel feel);
    // Filled: the look of the main action (send).
    void setFilled(bool filled) { setLook(filled ? Look::filled : Look::plain); }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setSpinning(bool spinning, int ringSize = 16);
    bool isSpinning() const { return _spinner.isSpinning(); }

    QSize sizeHint() const override { return _box; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _paintStandard(QPainter &painter);
    void _paintChat(QPainter &painter);
    void _paintList(QPainter &painter);

    QString _glyph;
    int _glyphSize;
    QSize _box;
    Look _look;
    Feel _feel = Feel::standard;
    ColorRole _glyphColor;
    bool _hover = false;
    bool _selected = false;
    int _ringSize = 16;
    ButtonSpinner _spinner;
};

} // namespace halvo
