#pragma once
#include "design/Theme.h"

#include <QAbstractButton>

namespace halvo {

// A round icon button with one glyph of the icon font: the top bars' back and
// shuffle controls, a tile's edit and menu buttons. The colour is looked up
// when painting, so it follows a change of brightness; disabled it fades.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    GlyphButton(const QString &glyph, ColorRole color = ColorRole::onSurface, QWidget *parent = nullptr,
                int extent = 40);

    QString glyph() const { return _glyph; }
    void setGlyph(const QString &glyph);

    QSize sizeHint() const override { return {_extent, _extent}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _glyph;
    ColorRole _color;
    int _extent;
};

} // namespace halvo
