// An entry saved, changed and forgotten in an agent's knowledge beside its
// chat, through the real root view, with clicks and keys only.
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "design/MessageBar.h"
#include "design/ThemedLabel.h"
#include "features/agents/AgentKnowledge.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/QuietWhatsNew.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

// One long test, because each step needs the entries the step before left behind: m1 alone, then
// m1 and m2, then m2 with a longer text, and at last m2 alone.
class KnowledgeRoadTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before each test function and cleanup() after it, even when a check
    // failed, so the quieting does not outlast the test.
    void init() { quietWhatsNew(); }
    void cleanup() { restoreWhatsNew(); }

    void saveChangeAndForgetAnEntry()
    {
        const LanguageScope english("en");
        ControllerFixture f;
        // The service's entries, as it keeps them.
        QList<std::pair<QString, QString>> kept{{QStringLiteral("m1"), QStringLiteral("Likes tea")}};
        // The number of the last id given out. The first POST raises it to 2 before use and so
        // stores "m2".
        int made = 1;
        const QString memories = QStringLiteral("/v1/agents/a1/memories");
        using Reply = FakeAgentService::Reply;
        // The list is built anew from kept at each request, so a reload shows whatever the
        // handlers below have changed by then.
        f.service.on("GET", memories, [&](const FakeAgentService::Request &) {
            QJsonArray list;
            for (const auto &[id, content] : kept)
                list.append(QJsonObject{{"id", id}, {"content", content}});
            return Reply::json(200, QJsonObject{{"memories", list}});
        });
        // The answer carries no entry, so the new row's id and text can reach the screen only
        // through the next GET.
        f.service.on("POST", memories, [&](const FakeAgentService::Request &request) {
            kept.append({QStringLiteral("m%1").arg(++made), request.json()[u"content"].toString()});
            return Reply::json(200, QByteArray("{}"));
        });
        // Index 1 is m2 only while m1 is still kept, so the change has to come before the
        // forgetting.
        f.service.on("PATCH", memories + "/m2", [&](const FakeAgentService::Request &request) {
            kept[1].second = request.json()[u"content"].toString();
            return Reply::json(200, QByteArray("{}"));
        });
        f.service.on("DELETE", memories + "/m1", [&](const FakeAgentService::Request &) {
            kept.removeFirst();
            return Reply::json(200, QByteArray("{}"));
        });
        f.service.on("GET", "/v1/agents/a1/(journal|sleep)", Reply::json(200, QByteArray("{}")));

        Workspace::Data data;
        data.hasSeenWelcome = true;
        data.aiConsent = true;
        data.onboardingCompleted = true;
        data.agents = {makeAgent("a1", "c1")};
        // Stored before the app is made, so the app starts with a signed-in account and needs no
        // sign-in steps here.
        f.store(f.signedIn(std::move(data)));
        // Declared ahead of the app that is given it, so it is destroyed after the app.
        ProviderScope scope(f.dependencies());
        HalvoApp app(scope, f.clock);
        // Fixed language and brightness keep the settings of the machine running the test out of
        // the result.
        app.setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
        app.setSystemDark([] { return false; });
        app.resize(1400, 860);
        app.show();
        QVERIFY(QTest::qWaitFor([&] { return app.gate() == HalvoApp::Gate::loaded; }));
        app.router()->go(QStringLiteral("/chats/chat/a1"));

        // Several widgets may share a key, some of them hidden; the first visible one counts.
        // Callers look it up afresh each time, since a reload may replace rows.
        const auto visible = [&](const QString &key) -> QWidget * {
            for (QWidget *widget : app.findChildren<QWidget *>(key))
                if (widget->isVisibleTo(&app))
                    return widget;
            return nullptr;
        };
        const auto click = [&](const QString &key) {
            // Pending layout requests are delivered first, so the centre is taken from the
            // widget's settled size.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget *widget = visible(key);
            if (widget)
                QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
            // False for a missing widget lets the caller's QVERIFY fail at that very step.
            return widget != nullptr;
        };
        // Counts the loads since the start: 1 after opening, 2 after saving, 3 after changing and
        // still 3 after forgetting.
        const auto loads = [&] { return f.service.requestsTo("GET", memories).size(); };
        const auto bar = [&] { return MessageBarHost::of(&app)->currentText(); };

        // The chat's knowledge panel.
        QTRY_VERIFY(visible(QStringLiteral("chat-panel-memory")));
        QVERIFY(click(QStringLiteral("chat-panel-memory")));
        QTRY_VERIFY(visible(QStringLiteral("agent-knowledge")));
        QTRY_COMPARE(loads(), 1);
        QTRY_VERIFY(visible(QStringLiteral("memory-entry-m1")));

        // Saved: typed into the sheet and accepted.
        QVERIFY(click(QStringLiteral("add-memory")));
        QTRY_VERIFY(visible(QStringLiteral("prepared-prompt")));
        QTest::keyClicks(visible(QStringLiteral("prepared-prompt")), QStringLiteral("Has a cat"));
        QVERIFY(click(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(loads(), 2);
        QTRY_VERIFY(visible(QStringLiteral("memory-entry-m2")));
        QCOMPARE(bar(), QString());

        // Changed.
        QVERIFY(click(QStringLiteral("memory-entry-m2")));
        QTRY_VERIFY(visible(QStringLiteral("prepared-prompt")));
        // Ctrl+End puts the cursor behind the existing text, so typing " called Tom" with its
        // leading space extends "Has a cat" and does not break into it.
        QTest::keyClick(visible(QStringLiteral("prepared-prompt")), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(visible(QStringLiteral("prepared-prompt")), QStringLiteral(" called Tom"));
        QVERIFY(click(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(loads(), 3);
        QTRY_COMPARE(kept.last().second, QStringLiteral("Has a cat called Tom"));
        // Wait until the reload is on screen.
        QTRY_VERIFY(!visible(QStringLiteral("knowledge-loading")));
        // Rows made by the reload show on the next turn of the event loop.
        QTRY_VERIFY(visible(QStringLiteral("memory-entry-m2-text")));
        QCOMPARE(qobject_cast<ThemedLabel *>(visible(QStringLiteral("memory-entry-m2-text")))->text(),
                 QStringLiteral("Has a cat called Tom"));
        QCOMPARE(bar(), QString());

        // Forgotten: gone at once, without loading again.
        QTRY_VERIFY(visible(QStringLiteral("memory-entry-m1-forget")));
        // Qt drops mouse clicks on a disabled widget, so clicking too early would do nothing.
        QTRY_VERIFY(visible(QStringLiteral("memory-entry-m1-forget"))->isEnabled());
        QVERIFY(click(QStringLiteral("memory-entry-m1-forget")));
        QTRY_VERIFY(!visible(QStringLiteral("memory-entry-m1")));
        QTRY_VERIFY(visible(QStringLiteral("memory-entry-m2")));
        // Checked only once m1 has left the screen, so an unchanged count shows that no reload
        // took the row away. The size of kept then shows that the DELETE reached the service.
        QCOMPARE(loads(), 3);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(bar(), QString());
    }
};

HALVO_TEST(KnowledgeRoadTest)
#include "KnowledgeRoadTest.moc"
