// An e-mail approved on the approvals page through the real root view against
// the fake service, clicks only: the card leaves the open tab, and the history
// shows it with how far its execution got.
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "design/MessageBar.h"
#include "design/ThemedLabel.h"
#include "support/QuietWhatsNew.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

class ApprovalsRoadTest : public QObject {
    Q_OBJECT
private slots:
    void init() { quietWhatsNew(); }
    void cleanup() { restoreWhatsNew(); }

    void approveAnEmailAndFindItInTheHistory()
    {
        const LanguageScope english("en");
        ControllerFixture f;
        f.service.on("POST", "/v1/approvals/p1/decision",
                     Reply::json(200, QJsonObject{{"status", "approved"}, {"executionStatus", "succeeded"}}));

        Approval mail;
        mail.id = QStringLiteral("p1");
        mail.agentId = QStringLiteral("a1");
        mail.recipient = QStringLiteral("sam@example.com");
        mail.subject = QStringLiteral("Lunch on Friday");
        mail.body = QStringLiteral("Hi Sam, noon at the usual place?");
        mail.tool = QStringLiteral("mail.send");
        Workspace::Data data;
        data.hasSeenWelcome = true;
        data.aiConsent = true;
        data.onboardingCompleted = true;
        data.agents = {makeAgent("a1", "c1")};
        data.approvals = {mail};
        f.store(f.signedIn(std::move(data)));
        ProviderScope scope(f.dependencies());
        HalvoApp app(scope, f.clock);
        app.setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
        app.setSystemDark([] { return false; });
        app.resize(1400, 860);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(QTest::qWaitFor([&] { return app.gate() == HalvoApp::Gate::loaded; }));
        app.router()->go(QStringLiteral("/approvals"));

        const auto find = [&app](const QString &name) -> QWidget * {
            for (QWidget *widget : app.findChildren<QWidget *>(name))
                if (widget->isVisibleTo(&app))
                    return widget;
            return nullptr;
        };
        // Clicks where the widget is drawn, once it is laid out and enabled.
        const auto click = [&](const QString &name) {
            QWidget *widget = nullptr;
            if (!QTest::qWaitFor([&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    widget = find(name);
                    return widget && widget->isVisible() && widget->isEnabled() && !widget->rect().isEmpty();
                }))
                return false;
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
            return true;
        };
        const auto text = [&](const QString &name) {
            auto *label = qobject_cast<ThemedLabel *>(find(name));
            return label ? label->text() : QString();
        };

        QVERIFY(QTest::qWaitFor([&] { return find("approvals-card-p1") != nullptr; }));
        QCOMPARE(text("approval-to"), QStringLiteral("sam@example.com"));
        QVERIFY(click("approval-approve-p1"));
        QVERIFY(QTest::qWaitFor([&] { return MessageBarHost::of(&app)->currentText() == "Action carried out."; }));
        QVERIFY(QTest::qWaitFor([&] { return find("approvals-open-empty") != nullptr; }));
        QVERIFY(!find("approvals-card-p1"));
        QCOMPARE(f.service.requestsTo("POST", "/v1/approvals/p1/decision").size(), 1);
        QCOMPARE(f.service.requestsTo("POST", "/v1/approvals/p1/decision").first().json().toObject(),
                 (QJsonObject{{"decision", "approved"}}));

        // The empty open tab leads to the history, where the decision stays.
        QVERIFY(click("approvals-see-history"));
        QVERIFY(QTest::qWaitFor([&] { return find("approvals-card-p1") != nullptr; }));
        QCOMPARE(text("approval-status"), QStringLiteral("Action carried out"));
        QCOMPARE(text("approval-note"), QStringLiteral("Decision and execution are stored separately."));
        QVERIFY(!find("approval-approve-p1"));
        const Approval decided = f.saved().approvals().first();
        QCOMPARE(decided.status, ApprovalStatus::approved);
        QCOMPARE(decided.executionStatus, QStringLiteral("succeeded"));
    }
};

HALVO_TEST(ApprovalsRoadTest)
#include "ApprovalsRoadTest.moc"
