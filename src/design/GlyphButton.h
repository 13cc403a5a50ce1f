#pragma once
#include "design/Theme.h"

#include <QAbstractButton>

namespace halvo {

// A round button of one glyph of the icon font: plain (a hover layer only),
// tonal or filled. Its colours are roles, looked up when painting, so a change
// of brightness repaints it right.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { plain, tonal, filled };
    GlyphButton(const QString &glyph, int glyphSize, QSize box, Look look = Look::plain,
                ColorRole glyphColor = ColorRole::onSurfaceVariant, QWidget *parent = nullptr);
    // The common icon button: a 24-pixel glyph in a 40-pixel circle.
    explicit GlyphButton(const QString &glyph, ColorRole glyphColor = ColorRole::onSurfaceVariant,
                         QWidget *parent = nullptr);

    QString glyph() const { return _glyph; }
    void setGlyph(const QString &glyph);

    QSize sizeHint() const override { return _box; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _glyph;
    int _glyphSize;
    QSize _box;
    Look _look;
    ColorRole _glyphColor;
    bool _hover = false;
};

} // namespace halvo
