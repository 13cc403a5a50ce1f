#include "data/runtime/AgentRuntimeException.h"
#include "design/MessageBar.h"
#include "design/Perform.h"
#include "l10n/Language.h"
#include "support/TestRegistry.h"

#include <QCoroTimer>
#include <QTest>
#include <stdexcept>

using namespace halvo;
using namespace std::chrono_literals;

namespace {

enum class Outcome {
    serviceErrorWithMessage,
    serviceErrorWithoutMessage,
    argumentError,
    stateError,
    notAnException,
    throwsBeforeAwaiting,
    success,
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class PerformTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void reportsOutcome_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("success");  // null: no success text
        QTest::addColumn<bool>("viewGone");    // the view leaves the screen meanwhile
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expectedBar"); // null: no bar
        QTest::addColumn<bool>("expectedResult");

        const QString fixedEn = QStringLiteral("That didn't work. Your change was not saved. Please try again.");
        const QString fixedDe = QStringLiteral(
            "Das hat nicht geklappt. Deine Änderung wurde nicht gespeichert. Bitte versuche es erneut.");
        const QString none;
        QTest::newRow("service error shows its message unchanged")
            << Outcome::serviceErrorWithMessage << none << false << "en" << "Your agent limit has been reached." << false;
        QTest::newRow("service error without message shows the fixed text")
            << Outcome::serviceErrorWithoutMessage << none << false << "en" << fixedEn << false;
        QTest::newRow("fixed text in German")
            << Outcome::serviceErrorWithoutMessage << none << false << "de" << fixedDe << false;
        QTest::newRow("argument error hides its own text")
            << Outcome::argumentError << none << false << "en" << fixedEn << false;
        QTest::newRow("state error hides its own text")
            << Outcome::stateError << none << false << "de" << fixedDe << false;
        QTest::newRow("anything thrown is a failure")
            << Outcome::notAnException << none << false << "en" << fixedEn << false;
        QTest::newRow("an action that throws before it starts")
            << Outcome::throwsBeforeAwaiting << none << false << "en" << fixedEn << false;
        QTest::newRow("success with text shows it")
            << Outcome::success << QStringLiteral("Saved.") << false << "en" << QStringLiteral("Saved.") << true;
        QTest::newRow("success without text shows nothing") << Outcome::success << none << false << "en" << none << true;
        QTest::newRow("success after the view left shows nothing")
            << Outcome::success << QStringLiteral("Saved.") << true << "en" << none << true;
        QTest::newRow("failure after the view left shows nothing")
            << Outcome::serviceErrorWithMessage << none << true << "en" << none << false;
    }
    void reportsOutcome()
    {
        QFETCH(Outcome, outcome);
        QFETCH(QString, success);
        QFETCH(bool, viewGone);
        QFETCH(QString, language);
        QFETCH(QString, expectedBar);
        QFETCH(bool, expectedResult);
        applyAppLocale(QLocale(language));

        QWidget window;
        window.resize(600, 400);
        QPointer<QWidget> view = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        UserAction action;
        if (outcome == Outcome::throwsBeforeAwaiting) {
            action = []() -> QCoro::Task<void> { throw std::runtime_error("no task at all"); };
        } else {
            action = [outcome, viewGone, view]() -> QCoro::Task<void> {
                // Fails later, after a real wait, as service calls do.
                co_await QCoro::sleepFor(1ms);
                if (viewGone && view)
                    delete view.data();
                switch (outcome) {
                case Outcome::serviceErrorWithMessage:
                    throw AgentRuntimeException(QStringLiteral("Your agent limit has been reached."));
                case Outcome::serviceErrorWithoutMessage:
                    throw AgentRuntimeException(AgentRuntimeException::Fields{.message = std::nullopt,
                                                                              .status = 500,
                                                                              .runId = std::nullopt,
                                                                              .lastEventId = std::nullopt,
                                                                              .retryAfterSeconds = std::nullopt});
                case Outcome::argumentError:
                    throw std::invalid_argument("The name must have 1 to 30 characters.");
                case Outcome::stateError:
                    throw std::logic_error("Please stop the running answer first.");
                case Outcome::notAnException:
                    throw 42;
                default:
                    co_return;
                }
            };
        }

        const std::optional<QString> successText = success.isNull() ? std::nullopt : std::optional(success);
        const bool result = QCoro::waitFor(perform(view, action, successText));
        QCOMPARE(result, expectedResult);
        auto *bar = window.findChild<MessageBarHost *>();
        const QString shown = bar ? bar->currentText() : QString();
        if (expectedBar.isNull()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        } else {
            QCOMPARE(shown, expectedBar);
            QVERIFY(bar->isVisible());
        }
    }

    void followsTheBarAlreadyShowing()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        showMessageBar(&window, QStringLiteral("First"));
        const bool ok = QCoro::waitFor(perform(&window, []() -> QCoro::Task<void> { co_return; }, QStringLiteral("Second")));
        QVERIFY(ok);
        auto *bar = MessageBarHost::of(&window);
        QCOMPARE(bar->currentText(), QStringLiteral("First"));
        QCOMPARE(bar->pending(), QStringList{QStringLiteral("Second")});
    }
};

HALVO_TEST(PerformTest)
#include "PerformTest.moc"
