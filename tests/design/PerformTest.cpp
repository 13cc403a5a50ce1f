/*
 * Runs perform against a shown window with actions that end in different ways, and compares its
 * boolean result and the message bar's text. One table drives the main test: a row picks the
 * ending, the success text, the language and whether the view is deleted on the way, then
 * QCoro::waitFor blocks on the task while events keep running. The result follows the action
 * alone, while the bar also needs a view that still exists. A second test starts with a bar
 * already on screen.
 */
#include "design/MessageBar.h"
#include "design/Perform.h"
#include "l10n/Language.h"
#include "support/ActionEnding.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QCoroTimer>
#include <QTest>
#include <stdexcept>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

class PerformTest : public QObject {
    Q_OBJECT
private slots:
    void reportsOutcome_data()
    {
        QTest::addColumn<ActionEnd>("end");
        QTest::addColumn<bool>("atOnce");      // the action throws before it even starts
        QTest::addColumn<QString>("success");  // null: no success text
        QTest::addColumn<bool>("viewGone");    // the view leaves the screen meanwhile
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expectedBar"); // null: no bar
        QTest::addColumn<bool>("expectedResult");

        const QString fixedEn = QStringLiteral("That didn't work. Your change was not saved. Please try again.");
        const QString fixedDe = QStringLiteral(
            "Das hat nicht geklappt. Deine Änderung wurde nicht gespeichert. Bitte versuche es erneut.");
        // A null QString, unlike an empty one, is the table's mark for "nothing": as success it
        // turns into nullopt, as expectedBar it means no text may show.
        const QString none;
        QTest::newRow("service error shows its message unchanged")
            << ActionEnd::serviceMessage << false << none << false << "en" << "Your agent limit has been reached." << false;
        QTest::newRow("service error without message shows the fixed text")
            << ActionEnd::serviceWithoutMessage << false << none << false << "en" << fixedEn << false;
        QTest::newRow("fixed text in German")
            << ActionEnd::serviceWithoutMessage << false << none << false << "de" << fixedDe << false;
        QTest::newRow("argument error hides its own text")
            << ActionEnd::argumentError << false << none << false << "en" << fixedEn << false;
        QTest::newRow("state error hides its own text")
            << ActionEnd::stateError << false << none << false << "de" << fixedDe << false;
        QTest::newRow("anything thrown is a failure")
            << ActionEnd::notAnException << false << none << false << "en" << fixedEn << false;
        QTest::newRow("an action that throws before it starts")
            << ActionEnd::otherException << true << none << false << "en" << fixedEn << false;
        QTest::newRow("success with text shows it")
            << ActionEnd::completes << false << QStringLiteral("Saved.") << false << "en" << QStringLiteral("Saved.") << true;
        QTest::newRow("success without text shows nothing")
            << ActionEnd::completes << false << none << false << "en" << none << true;
        // The expected result still differs between this row and the next, true for success and
        // false for failure, though neither may show a bar once the view is gone.
        QTest::newRow("success after the view left shows nothing")
            << ActionEnd::completes << false << QStringLiteral("Saved.") << true << "en" << none << true;
        QTest::newRow("failure after the view left shows nothing")
            << ActionEnd::serviceMessage << false << none << true << "en" << none << false;
    }
    void reportsOutcome()
    {
        QFETCH(ActionEnd, end);
        QFETCH(bool, atOnce);
        QFETCH(QString, success);
        QFETCH(bool, viewGone);
        QFETCH(QString, language);
        QFETCH(QString, expectedBar);
        QFETCH(bool, expectedResult);
        const LanguageScope inLanguage(language);

        QWidget window;
        window.resize(600, 400);
        // The QPointer goes null when the action deletes the view. The deletion also takes the
        // view off the window's child list, so the window does not delete it again.
        QPointer<QWidget> view = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        UserAction action;
        if (atOnce) {
            // Not a coroutine: the call itself throws, before there is a task.
            action = []() -> QCoro::Task<void> { throw std::runtime_error("no task at all"); };
        } else {
            // The captures live in the stored callable, not in the coroutine frame, so that
            // callable must last until the coroutine ends.
            action = [end, viewGone, view]() -> QCoro::Task<void> {
                // Ends later, after a real wait, as service calls do.
                co_await QCoro::sleepFor(1ms);
                // The delete comes before the ending, so perform learns of success or failure when
                // the view no longer exists.
                if (viewGone && view)
                    delete view.data();
                endAction(end);
            };
        }

        const std::optional<QString> successText = success.isNull() ? std::nullopt : std::optional(success);
        const bool result = QCoro::waitFor(perform(view, action, successText));
        QCOMPARE(result, expectedResult);
        auto *bar = window.findChild<MessageBarHost *>();
        // No host at all and a host with empty text read the same, so both satisfy a row that
        // expects no bar.
        const QString shown = bar ? bar->currentText() : QString();
        if (expectedBar.isNull()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        } else {
            QCOMPARE(shown, expectedBar);
            QVERIFY(bar->isVisible());
        }
    }

    void replacesTheBarShowing()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        showMessageBar(&window, QStringLiteral("First"));
        // The co_return makes this lambda a coroutine, unlike the action that throws at once
        // above. It ends without waiting, and its success text must take the place of "First" in
        // the window's host.
        const bool ok = QCoro::waitFor(perform(&window, []() -> QCoro::Task<void> { co_return; }, QStringLiteral("Second")));
        QVERIFY(ok);
        QCOMPARE(MessageBarHost::of(&window)->currentText(), QStringLiteral("Second"));
    }
};

HALVO_TEST(PerformTest)
#include "PerformTest.moc"
