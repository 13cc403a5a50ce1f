#pragma once
#include "design/Theme.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QWidget>

// Used by the data tables of several design tests.
Q_DECLARE_METATYPE(halvo::Brightness)

namespace halvo::test {

// Where screenshots go: $HALVO_TEST_OUTPUT/<area>, else a folder in the temp dir.
inline QString screenshotFolder(const QString &area = QStringLiteral("design"))
{
    QString base = qEnvironmentVariable("HALVO_TEST_OUTPUT");
    if (base.isEmpty())
        base = QDir::temp().filePath(QStringLiteral("halvo-test-output"));
    const QString folder = QDir(base).filePath(area);
    QDir().mkpath(folder);
    return folder;
}

// The widget as drawn, at one device pixel per logical pixel, so probes can
// use logical coordinates.
inline QImage render(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

inline QString saveShot(const QImage &image, const QString &name)
{
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

inline QString describe(const QColor &c) { return c.name(QColor::HexRgb); }

} // namespace halvo::test

// Compares a probed pixel with a theme colour, naming both on failure.
#define HALVO_COMPARE_COLOR(actual, expected)                                                                      \
    do {                                                                                                           \
        const QColor a_ = (actual);                                                                                \
        const QColor e_ = (expected);                                                                              \
        if (!::halvo::test::near(a_, e_))                                                                          \
            QFAIL(qPrintable(QStringLiteral("colour %1, expected %2").arg(::halvo::test::describe(a_),          \
                                                                           ::halvo::test::describe(e_))));        \
    } while (false)
