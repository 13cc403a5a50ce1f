#include "design/MessageBar.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace std::chrono_literals;

namespace {

// A shown window whose message bar runs on a clock the test turns.
struct BarWindow {
    BarWindow()
    {
        window.resize(600, 400);
        window.show();
        bar = MessageBarHost::of(&window);
        bar->setClock(clock);
    }

    test::ManualClock clock;
    QWidget window;
    MessageBarHost *bar = nullptr;
};

} // namespace

class MessageBarTest : public QObject {
    Q_OBJECT
private slots:
    // A new text hides the bar that is showing and stays for its own full
    // time: the earlier text's wait, still running, must not cut it short.
    void newTextReplacesTheBarShowing_data()
    {
        QTest::addColumn<int>("secondAfterMs"); // when the second text comes, after the first
        QTest::newRow("at once") << 0;
        QTest::newRow("midway") << 2500;
        QTest::newRow("just before the first would go") << 3999;
    }
    void newTextReplacesTheBarShowing()
    {
        QFETCH(int, secondAfterMs);
        BarWindow w;
        auto &[clock, window, bar] = w;
        QSignalSpy shown(bar, &MessageBarHost::textShown);

        showMessageBar(&window, QStringLiteral("First"));
        clock.advance(std::chrono::milliseconds(secondAfterMs));
        showMessageBar(&window, QStringLiteral("Second"));
        QCOMPARE(bar->currentText(), QStringLiteral("Second"));
        QVERIFY(bar->isVisible());
        QCOMPARE(shown.size(), 2);

        // The first text's time runs out: the second stays.
        clock.advance(MessageBarHost::showDuration - std::chrono::milliseconds(secondAfterMs) + 1ms);
        if (secondAfterMs > 0) {
            QCOMPARE(bar->currentText(), QStringLiteral("Second"));
            QVERIFY(bar->isVisible());
        }
        // Its own time runs out: the bar goes, and nothing follows.
        clock.advance(MessageBarHost::showDuration);
        QVERIFY(!bar->isVisible());
        QVERIFY(bar->currentText().isEmpty());
        QCOMPARE(shown.size(), 2);
    }

    void sameTextAgainShowsItsFullTime()
    {
        BarWindow w;
        auto &[clock, window, bar] = w;
        showMessageBar(&window, QStringLiteral("Saved."));
        clock.advance(3s);
        showMessageBar(&window, QStringLiteral("Saved."));
        clock.advance(2s);
        QCOMPARE(bar->currentText(), QStringLiteral("Saved."));
        clock.advance(2s);
        QVERIFY(!bar->isVisible());
    }
};

HALVO_TEST(MessageBarTest)
#include "MessageBarTest.moc"
