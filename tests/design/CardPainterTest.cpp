#include "design/CardPainter.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

using namespace halvo;

namespace {

const QColor ground(Qt::white);
const QColor fill(0x20, 0x60, 0xC0);
const QColor outline(0xC0, 0x20, 0x20);

// A 60 × 40 picture on white with one card over all of it (or over `bounds`).
QImage painted(const CardLook &look, QRectF bounds = QRectF(0, 0, 60, 40))
{
    QImage image(60, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    paintCard(painter, bounds, look);
    return image;
}

bool near(const QColor &a, const QColor &b, int slack = 40)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= slack;
}

} // namespace

class CardPainterTest : public QObject {
    Q_OBJECT
private slots:
    // A card that fills its widget keeps its outline on every side: the line
    // runs inside the bounds, not half cut off at the widget's edge.
    void outlineStaysWholeInsideTheBounds_data()
    {
        QTest::addColumn<QPoint>("edge");
        QTest::newRow("top") << QPoint(30, 0);
        QTest::newRow("bottom") << QPoint(30, 39);
        QTest::newRow("left") << QPoint(0, 20);
        QTest::newRow("right") << QPoint(59, 20);
    }
    void outlineStaysWholeInsideTheBounds()
    {
        QFETCH(QPoint, edge);
        CardLook look;
        look.fill = fill;
        look.outline = outline;
        look.radius = 12;
        const QImage image = painted(look);
        QVERIFY2(near(image.pixelColor(edge), outline, 6), qPrintable(image.pixelColor(edge).name()));
        QVERIFY(near(image.pixelColor(30, 20), fill, 0));
        // The rounded corner leaves the ground showing.
        QVERIFY(near(image.pixelColor(0, 0), ground, 0));
    }

    // Each part that is transparent is left out, and the shadow falls only below.
    void partsLeftOutAndTheShadowBelow()
    {
        CardLook outlineOnly;
        outlineOnly.outline = outline;
        outlineOnly.radius = 8;
        QVERIFY(near(painted(outlineOnly).pixelColor(30, 20), ground, 0));

        CardLook fillOnly;
        fillOnly.fill = fill;
        fillOnly.radius = 8;
        const QImage filled = painted(fillOnly);
        QVERIFY(near(filled.pixelColor(30, 0), fill, 0)); // no outline: the fill reaches the edge

        CardLook lifted = fillOnly;
        lifted.shadow = QColor(0, 0, 0, 120);
        lifted.shadowDrop = 3;
        const QImage shadowed = painted(lifted, QRectF(0, 0, 60, 40));
        QVERIFY(near(shadowed.pixelColor(30, 20), fill, 0)); // the card covers its own shadow
        QVERIFY(shadowed.pixelColor(30, 41).lightness() < ground.lightness() - 20);
        QVERIFY(near(shadowed.pixelColor(30, 45), ground, 0));
    }

    // A bubble's own shape is painted as given, its shadow below it.
    void shapedCardFollowsItsShape()
    {
        QPainterPath triangle;
        triangle.moveTo(0, 0);
        triangle.lineTo(60, 0);
        triangle.lineTo(0, 40);
        triangle.closeSubpath();
        CardLook look;
        look.fill = fill;
        look.shadow = QColor(0, 0, 0, 120);
        look.shadowDrop = 4;
        QImage image(60, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QPainter painter(&image);
        paintCard(painter, triangle, look);
        painter.end();
        QVERIFY(near(image.pixelColor(10, 10), fill, 0));
        QVERIFY(near(image.pixelColor(55, 35), ground, 0));
        QVERIFY(image.pixelColor(2, 41).lightness() < ground.lightness() - 20);
    }
};

HALVO_TEST(CardPainterTest)
#include "CardPainterTest.moc"
