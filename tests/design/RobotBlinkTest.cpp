/*
 * Checks a portrait's blinking both by its reported position in the cycle and by one pixel of a
 * grabbed picture. A ManualClock replaces real time, so the tests move the animation with advance,
 * and pendingSleeps tells whether a frame loop is still waiting. The tests cover a whole cycle,
 * the conditions that stop and restart it, a design change in mid-cycle and destruction. Each
 * clock is declared before the portrait that uses it and so outlives it.
 */
#include "design/RobotPortrait.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QTest>
#include <QTransform>

#include <cmath>
#include <memory>

using namespace halvo;
using namespace std::chrono_literals;

namespace {

constexpr double portraitEdge = 160;
const AvatarDesign roundEyes{AvatarKind::atlas, EyeShape::round, MouthShape::calm, EyeTone::ice, false};

// A pixel just inside the top of the right eye: eye tone while open, visor while shut.
QColor eyeTopPixel(RobotPortrait &portrait)
{
    // Calls on a QTransform reach a point in reverse order: rotate, move to the eye, scale to
    // pixels. (0.105, -0.03) turns into about (0.1034, -0.0352), moves to (0.6184, 0.4598) and
    // scales by 160 to (98.9, 73.6), which rounds to pixel (99, 74).
    QTransform t;
    t.scale(portraitEdge, portraitEdge);
    t.translate(0.515, 0.495);
    t.rotateRadians(-0.05);
    return portrait.grab().toImage().pixelColor(t.map(QPointF(0.105, -0.03)).toPoint());
}

constexpr QRgb ice = 0xFFBCEBFF;
constexpr QRgb gold = 0xFFFFE6A6;

bool eyesOpen(RobotPortrait &portrait, QRgb tone = ice)
{
    // The match is exact, so any other colour, be it a blended edge or another eye tone, counts as
    // shut. A test that changes the tone must pass the new one.
    return eyeTopPixel(portrait) == QColor::fromRgba(tone);
}

// Lets the window system's activation news arrive.
void deliverActivation()
{
    QCoreApplication::processEvents();
}

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

enum class Stop { hidden, background, reducedMotion, animateOff };

} // namespace

class RobotBlinkTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test and each data row, even one ended early by a failed check.
    // Reduced motion and the application state reach beyond a single portrait, so a value left
    // behind would leak into the next test.
    void cleanup()
    {
        setReduceMotion(false);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }

    void blinksTwicePerCycle()
    {
        test::ManualClock clock;
        RobotPortrait portrait(roundEyes, portraitEdge, true, nullptr, clock);
        portrait.show();
        deliverActivation();
        QVERIFY(portrait.isBlinking());
        QVERIFY(eyesOpen(portrait));

        // 112 ms being 4 % means a cycle of 2800 ms. The steps below reach 224 ms (8 %), 420 ms
        // (15 %), 1820 ms (65 %) and 2912 ms, which wraps round to 112 and reads 0.04 again.
        clock.advance(112ms); // 4 % of the cycle: first blink shut
        QVERIFY(near(portrait.blinkValue(), 0.04));
        QVERIFY(!eyesOpen(portrait));
        clock.advance(112ms); // open again
        QVERIFY(eyesOpen(portrait));
        clock.advance(196ms); // 15 %: second blink shut
        QVERIFY(near(portrait.blinkValue(), 0.15));
        QVERIFY(!eyesOpen(portrait));
        clock.advance(1400ms); // half-way, open
        QVERIFY(eyesOpen(portrait));
        clock.advance(1092ms); // next cycle, 4 %: shut again
        QVERIFY(near(portrait.blinkValue(), 0.04));
        QVERIFY(!eyesOpen(portrait));
    }

    void neverBlinksWithoutAnimate()
    {
        test::ManualClock clock;
        RobotPortrait portrait(roundEyes, portraitEdge, false, nullptr, clock);
        portrait.show();
        QVERIFY(!portrait.isBlinking());
        clock.advance(112ms);
        QCOMPARE(portrait.blinkValue(), 0.0);
        QVERIFY(eyesOpen(portrait));
        QCOMPARE(clock.pendingSleeps(), 0);
    }

    void startsStillWhileMotionIsReduced()
    {
        setReduceMotion(true);
        test::ManualClock clock;
        RobotPortrait portrait(roundEyes, portraitEdge, true, nullptr, clock);
        portrait.show();
        QVERIFY(!portrait.isBlinking());
        clock.advance(112ms);
        QVERIFY(eyesOpen(portrait));
    }

    // Each condition stops the blink with the eyes open, and lifting it starts it again.
    void stopsAndResumes_data()
    {
        QTest::addColumn<int>("stop");
        QTest::newRow("hidden") << int(Stop::hidden);
        QTest::newRow("app in background") << int(Stop::background);
        QTest::newRow("motion reduced") << int(Stop::reducedMotion);
        QTest::newRow("animate switched off") << int(Stop::animateOff);
    }
    void stopsAndResumes()
    {
        QFETCH(int, stop);
        test::ManualClock clock;
        RobotPortrait portrait(roundEyes, portraitEdge, true, nullptr, clock);
        portrait.show();
        deliverActivation();
        clock.advance(112ms);
        QVERIFY(!eyesOpen(portrait));

        const auto apply = [&](bool on) {
            switch (Stop(stop)) {
            case Stop::hidden:
                portrait.setVisible(!on);
                deliverActivation();
                break;
            case Stop::background:
                emit qGuiApp->applicationStateChanged(on ? Qt::ApplicationHidden : Qt::ApplicationActive);
                break;
            case Stop::reducedMotion: setReduceMotion(on); break;
            case Stop::animateOff: portrait.setAnimate(!on); break;
            }
        };
        apply(true);
        QVERIFY(!portrait.isBlinking());
        QCOMPARE(portrait.blinkValue(), 0.0);
        clock.advance(3000ms);
        QCOMPARE(portrait.blinkValue(), 0.0);
        // The waiting frame loop has ended rather than idling on.
        QCOMPARE(clock.pendingSleeps(), 0);
        QVERIFY(eyesOpen(portrait));

        apply(false);
        QVERIFY(portrait.isBlinking());
        // The cycle starts over: 112 ms after resuming gives 0.04, whereas carrying on from where
        // it stopped would give 224 / 2800 = 0.08.
        clock.advance(112ms);
        QVERIFY(near(portrait.blinkValue(), 0.04));
        QVERIFY(!eyesOpen(portrait));
    }

    void hidingTheParentStopsTheBlink()
    {
        test::ManualClock clock;
        QWidget page;
        auto *portrait = new RobotPortrait(roundEyes, portraitEdge, true, &page, clock);
        page.show();
        deliverActivation();
        QVERIFY(portrait->isBlinking());
        // The portrait itself is never told to hide; it must notice that it left the screen with
        // its parent.
        page.hide();
        deliverActivation();
        QVERIFY(!portrait->isBlinking());
        page.show();
        deliverActivation();
        QVERIFY(portrait->isBlinking());
    }

    void newEyeToneKeepsTheCycle()
    {
        test::ManualClock clock;
        RobotPortrait portrait(roundEyes, portraitEdge, true, nullptr, clock);
        portrait.show();
        clock.advance(112ms);
        AvatarDesign golden = roundEyes;
        golden.eyeTone = EyeTone::gold;
        portrait.setDesign(golden);
        QVERIFY(near(portrait.blinkValue(), 0.04));
        // 112 + 1288 = 1400, half of 2800, so setDesign left the cycle running; a restart would
        // read 1288 / 2800 = 0.46.
        clock.advance(1288ms); // half-way through the same cycle
        QVERIFY(near(portrait.blinkValue(), 0.5));
        QVERIFY(eyesOpen(portrait, gold));
    }

    void destroyedWhileBlinking()
    {
        test::ManualClock clock;
        auto portrait = std::make_unique<RobotPortrait>(roundEyes, portraitEdge, true, nullptr, clock);
        portrait->show();
        clock.advance(50ms);
        // The loop is still asleep on the clock at this point. The clock lives on, so the next
        // advance wakes the loop, which must not touch the deleted portrait.
        portrait.reset();
        // The pending frame wakes into a gone portrait and ends quietly.
        clock.advance(100ms);
        QCOMPARE(clock.pendingSleeps(), 0);
    }
};

HALVO_TEST(RobotBlinkTest)
#include "RobotBlinkTest.moc"
