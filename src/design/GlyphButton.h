#pragma once
#include "design/Theme.h"

#include <QAbstractButton>

namespace halvo {

// A round icon button of one glyph of the icon font. The glyph's colour is read
// from the theme when painting, so it follows a change of brightness.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    GlyphButton(const QString &glyph, ColorRole color = ColorRole::onSurfaceVariant, QWidget *parent = nullptr);

    QString glyph() const { return _glyph; }
    void setGlyph(const QString &glyph);

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _glyph;
    ColorRole _color;
};

} // namespace halvo
