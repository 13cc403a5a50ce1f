#include "data/runtime/AgentRuntimeException.h"
#include "design/MessageBar.h"
#include "design/PerformDraftAction.h"
#include "l10n/Language.h"
#include "support/TestRegistry.h"

#include "PromptTestSupport.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

enum class Failure { none, serviceWithMessage, serviceWithoutMessage, other };

} // namespace

Q_DECLARE_METATYPE(Failure)

class PerformDraftActionTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void reportsOnlyFailures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<std::optional<QString>>("notice");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<bool>("result");

        const auto contextNotice = std::optional<QString>(QStringLiteral("The chat context could not be changed. Please try again."));
        const auto none = std::optional<QString>();
        QTest::newRow("success shows nothing") << Failure::none << none << "en" << QString() << true;
        QTest::newRow("service message wins") << Failure::serviceWithMessage << contextNotice << "en"
                                              << QStringLiteral("Too many sign-in attempts.") << false;
        QTest::newRow("caller's notice replaces the default")
            << Failure::serviceWithoutMessage << contextNotice << "en" << *contextNotice << false;
        QTest::newRow("default notice for any other failure")
            << Failure::other << none << "de"
            << QStringLiteral("Der Entwurf konnte nicht aufbereitet werden. Dein Text bleibt erhalten. Versuche es erneut.")
            << false;
    }
    void reportsOnlyFailures()
    {
        QFETCH(Failure, failure);
        QFETCH(std::optional<QString>, notice);
        QFETCH(QString, language);
        QFETCH(QString, bar);
        QFETCH(bool, result);
        applyAppLocale(QLocale(language));
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const bool ok = QCoro::waitFor(performDraftAction(
            &window,
            [failure]() -> QCoro::Task<void> {
                co_await QCoro::sleepFor(1ms);
                switch (failure) {
                case Failure::serviceWithMessage:
                    throw AgentRuntimeException(QStringLiteral("Too many sign-in attempts."));
                case Failure::serviceWithoutMessage:
                    throw AgentRuntimeException();
                case Failure::other:
                    throw std::runtime_error("internal detail");
                case Failure::none:
                    co_return;
                }
            },
            notice));
        QCOMPARE(ok, result);
        QCOMPARE(MessageBarHost::of(&window)->currentText(), bar);
    }
};

HALVO_TEST(PerformDraftActionTest)
#include "PerformDraftActionTest.moc"
