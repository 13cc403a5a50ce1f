/*
 * Runs actions for a page and a controller, then compares the result the caller gets with the text
 * in the message bar. A table row picks how the action ends and what disappears on the way; an
 * action counts as done only if the page and the controller outlast it. The action is a coroutine,
 * and waitFor runs an event loop until it has finished, so the checks that follow see the final
 * state.
 */
#include "design/MessageBar.h"
#include "design/RunAction.h"
#include "support/ActionEnding.h"
#include "support/ControllerFixture.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QCoroTimer>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// What goes away while a page's action runs.
enum class Gone { nothing, controllerBefore, controllerDuring, pageDuring };

} // namespace

// The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace. It lets Gone be the type of a test data column.
Q_DECLARE_METATYPE(Gone)

class RunActionTest : public EnglishTest {
    Q_OBJECT
private slots:
    void reportsOnlyWhatHappened_data()
    {
        QTest::addColumn<Gone>("gone");
        QTest::addColumn<ActionEnd>("end");
        QTest::addColumn<bool>("expectedResult");
        QTest::addColumn<QString>("expectedBar"); // null: no bar
        QTest::addColumn<bool>("called");

        // A default QString is null, and the test uses isNull to choose the check for no bar.
        const QString none;
        QTest::newRow("completes with its success text")
            << Gone::nothing << ActionEnd::completes << true << QStringLiteral("Saved.") << true;
        QTest::newRow("a service failure shows its message")
            << Gone::nothing << ActionEnd::serviceMessage << false << QStringLiteral("Your agent limit has been reached.")
            << true;
        QTest::newRow("our own failure shows the common text")
            << Gone::nothing << ActionEnd::stateError << false
            << QStringLiteral("That didn't work. Your change was not saved. Please try again.") << true;
        QTest::newRow("no controller: nothing runs, nothing shows")
            << Gone::controllerBefore << ActionEnd::completes << false << none << false;
        QTest::newRow("controller gone meanwhile: no success")
            << Gone::controllerDuring << ActionEnd::completes << false << none << true;
        QTest::newRow("controller gone meanwhile: its failure is quiet")
            << Gone::controllerDuring << ActionEnd::serviceMessage << false << none << true;
        QTest::newRow("page gone meanwhile: not done")
            << Gone::pageDuring << ActionEnd::completes << false << none << true;
    }
    void reportsOnlyWhatHappened()
    {
        QFETCH(Gone, gone);
        QFETCH(ActionEnd, end);
        QFETCH(bool, expectedResult);
        QFETCH(QString, expectedBar);
        QFETCH(bool, called);

        ControllerFixture f;
        f.build();
        QWidget window;
        window.resize(600, 400);
        // The page is a child of the window, so the window and its message bar can still be read
        // after the page is deleted. The QPointer turns null at that moment.
        QPointer<QWidget> page = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (gone == Gone::controllerBefore)
            f.controller.reset();

        bool ran = false;
        // The captures refer to locals of this test, which stay alive because waitFor blocks until
        // the action ends. They are read after the suspension, so the closure itself must live as
        // long as the coroutine does.
        ControllerCall call = [&](WorkspaceController &) -> QCoro::Task<void> {
            ran = true;
            // The sleep suspends the action, so that the controller or page goes away while
            // runAction is already waiting. The removal comes before endAction, so the outcome
            // arrives with the object gone.
            co_await QCoro::sleepFor(1ms);
            if (gone == Gone::controllerDuring)
                f.controller.reset();
            if (gone == Gone::pageDuring)
                delete page.data();
            endAction(end);
        };
        ActionReport report;
        report.success = QStringLiteral("Saved.");
        const bool result = QCoro::waitFor(runAction(page, f.controller.get(), std::move(call), std::move(report)));

        QCOMPARE(result, expectedResult);
        QCOMPARE(ran, called);
        const QString shown = MessageBarHost::of(&window)->currentText();
        if (expectedBar.isNull())
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        else
            QCOMPARE(shown, expectedBar);
    }

    void givesTheCallsValueOnlyWhenDone()
    {
        ControllerFixture f;
        f.build();
        QWidget page;
        page.show();
        using IdCall = std::function<QCoro::Task<QString>(WorkspaceController &)>;
        IdCall made = [](WorkspaceController &) -> QCoro::Task<QString> { co_return QStringLiteral("a7"); };
        QCOMPARE(QCoro::waitFor(runActionFor<QString>(&page, f.controller.get(), std::move(made))),
                 std::optional<QString>(QStringLiteral("a7")));

        // This call drops the controller and still returns a value. The caller must get nullopt
        // rather than "a8", and no message is shown.
        IdCall lost = [&f](WorkspaceController &) -> QCoro::Task<QString> {
            f.controller.reset();
            co_return QStringLiteral("a8");
        };
        QCOMPARE(QCoro::waitFor(runActionFor<QString>(&page, f.controller.get(), std::move(lost))), std::nullopt);
        QVERIFY(MessageBarHost::of(&page)->currentText().isEmpty());
    }
};

HALVO_TEST(RunActionTest)
#include "RunActionTest.moc"
