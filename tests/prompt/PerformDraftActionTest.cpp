/*
 * Runs a coroutine action through performDraftAction over a shown window and checks the returned
 * bool together with the text left in the window's message bar. Each data row picks how the action
 * ends, an optional notice and a language. The bar text follows a fixed precedence: the message a
 * service failure carries, then the caller's notice, then a translated default. Success leaves the
 * bar empty.
 */
#include "design/MessageBar.h"
#include "design/PerformDraftAction.h"
#include "l10n/Language.h"
#include "support/ActionEnding.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include "PromptTestSupport.h"

#include <QCoroTimer>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

class PerformDraftActionTest : public QObject {
    Q_OBJECT
private slots:
    void reportsOnlyFailures_data()
    {
        QTest::addColumn<ActionEnd>("end");
        QTest::addColumn<std::optional<QString>>("notice");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<bool>("result");

        const auto contextNotice = std::optional<QString>(QStringLiteral("The chat context could not be changed. Please try again."));
        const auto none = std::optional<QString>();
        QTest::newRow("success shows nothing") << ActionEnd::completes << none << "en" << QString() << true;
        QTest::newRow("service message wins") << ActionEnd::serviceMessage << contextNotice << "en"
                                              << QStringLiteral("Too many sign-in attempts.") << false;
        QTest::newRow("caller's notice replaces the default")
            << ActionEnd::serviceWithoutMessage << contextNotice << "en" << *contextNotice << false;
        QTest::newRow("default notice for any other failure")
            << ActionEnd::otherException << none << "de"
            << QStringLiteral("Der Entwurf konnte nicht aufbereitet werden. Dein Text bleibt erhalten. Versuche es erneut.")
            << false;
    }
    void reportsOnlyFailures()
    {
        QFETCH(ActionEnd, end);
        QFETCH(std::optional<QString>, notice);
        QFETCH(QString, language);
        QFETCH(QString, bar);
        QFETCH(bool, result);
        const LanguageScope inLanguage(language);
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        UserAction action = [end]() -> QCoro::Task<void> {
            // Suspends once before ending, so the outcome comes from a resumed coroutine rather
            // than straight from the call. The captured end lives in the lambda, not in the
            // coroutine frame, and is read after this wait, so the callable moved into
            // performDraftAction has to stay alive until its task is done.
            co_await QCoro::sleepFor(1ms);
            endAction(end, QStringLiteral("Too many sign-in attempts."));
        };
        const bool ok = QCoro::waitFor(performDraftAction(&window, std::move(action), notice));
        QCOMPARE(ok, result);
        QCOMPARE(MessageBarHost::of(&window)->currentText(), bar);
    }
};

HALVO_TEST(PerformDraftActionTest)
#include "PerformDraftActionTest.moc"
