/*
 * Paints robot faces into a small off-screen image and checks single pixels of it, along with the
 * blink timing and the line widths. Qt Test runs a function ending in _data first and then its
 * namesake once per row, so a new case is a new row. paintFace makes the picture and facePoint
 * turns a position on the face into a pixel, so probes are written in face units, whatever the
 * image size and tilt. The centre and tilt used for a probe must match where the painter puts that
 * base's face.
 */
#include "design/RobotFacePainter.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTransform>

#include <cmath>

using namespace halvo;

namespace {

constexpr int faceEdge = 200;

QImage paintFace(const AvatarDesign &design, double blinkValue)
{
    // A new QImage holds undefined memory, so the fill is what makes alpha 0 mean that nothing was
    // painted there. The checks for empty areas rely on it.
    QImage image(faceEdge, faceEdge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RobotFacePainter(design, blinkValue).paint(painter, QSizeF(faceEdge, faceEdge));
    return image;
}

// Where a point of the face lands in the image, for a face centred at `centre`
// (fractions of the faceEdge) and turned by `tilt` radians.
QPoint facePoint(QPointF centre, double tilt, QPointF point)
{
    // QTransform applies the call made last first: a point is turned, then moved to the centre,
    // then scaled to pixels. On the atlas face, (0.105, -0.006) turned by -0.05 gives about
    // (0.1046, -0.0112); adding (0.515, 0.495) and multiplying by 200 gives pixel (124, 97).
    QTransform t;
    t.scale(faceEdge, faceEdge);
    t.translate(centre.x(), centre.y());
    t.rotateRadians(tilt);
    return t.map(point).toPoint();
}

} // namespace

class RobotFaceTest : public QObject {
    Q_OBJECT
private slots:
    void blinkOpenness_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("open");
        // The rows trace two dips with straight sides. The first is shut at 0.04 and over at 0.08,
        // so 0.02 lies half way down. The second runs from 0.12 to 0.18 and is shut at 0.15, so
        // 0.165 lies half way up again.
        QTest::newRow("cycle start") << 0.0 << 1.0;
        QTest::newRow("closing") << 0.02 << 0.5;
        QTest::newRow("first blink shut") << 0.04 << 0.0;
        QTest::newRow("first blink over") << 0.08 << 1.0;
        QTest::newRow("between blinks") << 0.10 << 1.0;
        QTest::newRow("second blink starts") << 0.12 << 1.0;
        QTest::newRow("second blink shut") << 0.15 << 0.0;
        QTest::newRow("second blink half open") << 0.165 << 0.5;
        QTest::newRow("second blink over") << 0.18 << 1.0;
        QTest::newRow("rest of cycle") << 0.5 << 1.0;
        QTest::newRow("cycle end") << 0.999 << 1.0;
    }
    void blinkOpenness()
    {
        QFETCH(double, t);
        QFETCH(double, open);
        // The namespace is spelled out because this slot has the same name and hides the free
        // function inside the class.
        QVERIFY2(std::abs(halvo::blinkOpenness(t) - open) < 1e-9,
                 qPrintable(QStringLiteral("%1 at %2").arg(halvo::blinkOpenness(t)).arg(t)));
    }

    // A round eye's centre shows the exact eye tone, at the face placement of each base.
    void eyeTone_data()
    {
        QTest::addColumn<EyeTone>("tone");
        QTest::addColumn<AvatarKind>("base");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("tilt");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("ivory on emma") << EyeTone::ivory << AvatarKind::emma << QPointF(0.49, 0.49) << -0.085 << QRgb(0xFFFFF9F0);
        QTest::newRow("ice on atlas") << EyeTone::ice << AvatarKind::atlas << QPointF(0.515, 0.495) << -0.05 << QRgb(0xFFBCEBFF);
        QTest::newRow("mint on nova") << EyeTone::mint << AvatarKind::nova << QPointF(0.51, 0.485) << -0.055 << QRgb(0xFFC4F5DC);
        QTest::newRow("rose on sage") << EyeTone::rose << AvatarKind::sage << QPointF(0.515, 0.495) << -0.105 << QRgb(0xFFFFCEE4);
        QTest::newRow("gold on emma") << EyeTone::gold << AvatarKind::emma << QPointF(0.49, 0.49) << -0.085 << QRgb(0xFFFFE6A6);
    }
    void eyeTone()
    {
        QFETCH(EyeTone, tone);
        QFETCH(AvatarKind, base);
        QFETCH(QPointF, centre);
        QFETCH(double, tilt);
        QFETCH(QRgb, color);
        const QImage face = paintFace({base, EyeShape::round, MouthShape::calm, tone, false}, 0);
        // The eyes sit 0.105 to either side of the face's middle. With a negative tilt the right
        // one lands higher in the image than the left.
        for (const double x : {-0.105, 0.105}) {
            const QPoint p = facePoint(centre, tilt, {x, -0.006});
            QCOMPARE(QColor::fromRgba(face.pixel(p)), QColor::fromRgba(color));
        }
        // The surrounding area of the face is left alone.
        QCOMPARE(qAlpha(face.pixel(facePoint(centre, tilt, {0, -0.1}))), 0);
    }

    void cheeksOnlyWhenAsked()
    {
        AvatarDesign design{AvatarKind::atlas, EyeShape::smile, MouthShape::calm, EyeTone::ice, true};
        // Counts the pixels that have exactly the cheek colour; a true comparison adds 1. Blended
        // edge pixels do not match, so a cheek needs at least one pixel at full strength to be
        // found.
        auto cheekPixels = [](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += QColor::fromRgba(image.pixel(x, y)) == QColor::fromRgba(0xFFF0AFBD);
            return n;
        };
        // The two pictures differ in the cheeks flag alone. The count of 0 in the second also
        // shows that eyes and mouth do not use this colour.
        QVERIFY(cheekPixels(paintFace(design, 0)) > 0);
        design.cheeks = false;
        QCOMPARE(cheekPixels(paintFace(design, 0)), 0);
    }

    // Mid-blink the eyes are shut: the area just above a round eye's centre is empty.
    void eyesShutMidBlink_data()
    {
        QTest::addColumn<EyeShape>("eyes");
        QTest::addColumn<double>("blinkValue");
        QTest::addColumn<QPointF>("probe");
        QTest::addColumn<bool>("covered");
        // Probes in face units, right eye of an atlas face.
        QTest::newRow("round open") << EyeShape::round << 0.0 << QPointF(0.105, -0.03) << true;
        QTest::newRow("round shut") << EyeShape::round << 0.04 << QPointF(0.105, -0.03) << false;
        QTest::newRow("round shut again") << EyeShape::round << 0.15 << QPointF(0.105, -0.03) << false;
        QTest::newRow("focused open") << EyeShape::focused << 0.0 << QPointF(0.105, -0.015) << true;
        QTest::newRow("focused shut") << EyeShape::focused << 0.04 << QPointF(0.105, -0.015) << false;
        // The smile arch flattens onto its base line when shut.
        QTest::newRow("smile open") << EyeShape::smile << 0.0 << QPointF(0.105, -0.035) << true;
        QTest::newRow("smile shut") << EyeShape::smile << 0.04 << QPointF(0.105, -0.035) << false;
        QTest::newRow("smile shut keeps its line") << EyeShape::smile << 0.04 << QPointF(0.105, 0.012) << true;
    }
    void eyesShutMidBlink()
    {
        QFETCH(EyeShape, eyes);
        QFETCH(double, blinkValue);
        QFETCH(QPointF, probe);
        QFETCH(bool, covered);
        const QImage face = paintFace({AvatarKind::atlas, eyes, MouthShape::calm, EyeTone::gold, false}, blinkValue);
        const QPoint p = facePoint({0.515, 0.495}, -0.05, probe);
        // Edges are smoothed, so a probe near one can be partly covered. Half of full alpha is the
        // line between painted and empty.
        QCOMPARE(qAlpha(face.pixel(p)) > 128, covered);
    }

    // Lines keep a readable minimum on small portraits and grow with large ones.
    void strokeWidths_data()
    {
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("eyes");
        QTest::addColumn<double>("mouth");
        QTest::addColumn<double>("cheeks");
        // At 144 the widths are 0.018, 0.012 and 0.007 of the side. At 24 those shares would give
        // 0.432, 0.288 and 0.168, so the minimums of 1.6, 1.2 and 1.0 apply instead.
        QTest::newRow("24") << 24.0 << 1.6 << 1.2 << 1.0;
        QTest::newRow("144") << 144.0 << 2.592 << 1.728 << 1.008;
    }
    void strokeWidths()
    {
        QFETCH(double, side);
        QFETCH(double, eyes);
        QFETCH(double, mouth);
        QFETCH(double, cheeks);
        const auto widths = RobotFacePainter::strokeWidths(side);
        QVERIFY(std::abs(widths.eyes - eyes) < 1e-9);
        QVERIFY(std::abs(widths.mouth - mouth) < 1e-9);
        QVERIFY(std::abs(widths.cheeks - cheeks) < 1e-9);
    }
};

HALVO_TEST(RobotFaceTest)
#include "RobotFaceTest.moc"
