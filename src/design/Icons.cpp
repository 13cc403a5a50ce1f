#include "design/Icons.h"

#include "design/AppFonts.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>

namespace halvo {

namespace {

// The font draws a glyph for a whole name through a ligature, so a name and a
// codepoint are drawn the same way.
QPixmap glyphPixmap(const QString &glyph, int size, const QColor &color, qreal dpr)
{
    if (dpr <= 0)
        dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    size = qMax(1, size);
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QFont font(iconFontFamily());
    font.setPixelSize(size);
    font.setStyleStrategy(QFont::NoFontMerging);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pixmap;
}

QIcon iconFrom(const QPixmap &normal)
{
    QIcon result;
    result.addPixmap(normal, QIcon::Normal);
    QPixmap faded(normal.size());
    faded.setDevicePixelRatio(normal.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.38);
    painter.drawPixmap(0, 0, normal);
    painter.end();
    result.addPixmap(faded, QIcon::Disabled);
    return result;
}

} // namespace

QPixmap iconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    loadAppFonts();
    if (devicePixelRatio <= 0)
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Buttons and rows ask for their glyph at every paint; drawing it from the
    // font each time was a good part of repainting a page.
    const QString key = QStringLiteral("halvo-glyph:%1:%2:%3:%4")
                            .arg(name)
                            .arg(size)
                            .arg(quint64(color.rgba64()), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = glyphPixmap(name, size, color, devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap iconPixmap(char32_t codepoint, int size, const QColor &color, qreal devicePixelRatio)
{
    return iconPixmap(QString::fromUcs4(&codepoint, 1), size, color, devicePixelRatio);
}

QIcon icon(const QString &name, int size, const QColor &color)
{
    return iconFrom(iconPixmap(name, size, color, 2.0));
}

QIcon icon(char32_t codepoint, int size, const QColor &color)
{
    return icon(QString::fromUcs4(&codepoint, 1), size, color);
}

} // namespace halvo
