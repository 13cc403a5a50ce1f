#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>

namespace halvo::test {

// The most opaque colour of `icon` as drawn at `size` (at 2x), made opaque:
// the colour a glyph icon was tinted with.
inline QColor strongestIconColor(const QIcon &icon, QSize size)
{
    const QImage image = icon.pixmap(size, 2.0).toImage();
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > strongest.alpha())
                strongest = image.pixelColor(x, y);
    strongest.setAlpha(255);
    return strongest;
}

} // namespace halvo::test
