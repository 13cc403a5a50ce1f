/*
 * Drives the avatar library page and the agent choice sheet with simulated clicks against a fake
 * service. The route's query selects the mode: picking returns a template, an agent id assigns it
 * to that agent, and neither leaves the library open for free use. Tests that change an agent
 * register the PATCH answer before clicking, then compare the request sent, the saved workspace
 * and the result of the pushed route. Answers arrive through the event loop, so their effects are
 * awaited before they are checked. Each page test builds its own fixture, so no state passes
 * between tests; the sheet is tested without one.
 */
#include "agents/AgentsTestSupport.h"
#include "application/AgentOperations.h"
#include "features/avatars/AgentChoiceSheet.h"
#include "features/avatars/AvatarLibraryScreen.h"
#include "design/LazyRows.h"
#include "design/AvatarStudio.h"
#include "features/avatars/AvatarTile.h"
#include "design/GlyphButton.h"
#include "support/Shots.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QMenu>
#include <QSignalSpy>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// The calm mouth matters: editingInFreeMode() changes it to a smile and looks for the difference
// on the tile.
const AvatarDesign roseDesign{AvatarKind::emma, EyeShape::round, MouthShape::calm, EyeTone::rose, false};

// An account with agent "a1" and one own template "p1", which a1 wears.
Workspace withTemplate(const ScreenFixture &s)
{
    // The agent holds its own copy of the design next to the id of the template it came from.
    // deleteTemplate() relies on the two being separate, since deleting clears the id and leaves
    // the copy.
    Agent::Changes wearing;
    wearing.avatarDesign = roseDesign;
    wearing.avatarPresetId = QStringLiteral("p1");
    Workspace::Data data;
    data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1")).copyWith(wearing)};
    data.avatarPresets = {{QStringLiteral("p1"), QStringLiteral("Rosie"), roseDesign}};
    return s.account(data);
}

AvatarLibraryScreen *library(ScreenFixture &s)
{
    return qobject_cast<AvatarLibraryScreen *>(s.page());
}

} // namespace

class AvatarLibraryTest : public QObject {
    Q_OBJECT
private slots:
    // Without own templates only the built-in section shows; built-in tiles
    // are edited, own ones have a menu.
    void sections()
    {
        ScreenFixture s;
        s.open("/avatars", s.account(), 1280);
        QVERIFY(library(s));
        QVERIFY(!s.find("own-avatars-title"));
        QCOMPARE(library(s)->builtInTiles().size(), 4);
        QVERIFY(s.find("edit-avatar-builtin:emma"));
        QVERIFY(!s.find("avatar-menu-builtin:emma"));
        // Restoring concerns one agent, so the button appears only when the query names one, as in
        // the second fixture below.
        QVERIFY(!s.find("restore-avatar"));
        s.shot("avatar-library-empty");

        ScreenFixture t;
        t.open("/avatars?agent=a1", withTemplate(t), 1280);
        QVERIFY(t.find("own-avatars-title"));
        QVERIFY(t.find("avatar-menu-p1"));
        QVERIFY(!t.find("edit-avatar-p1"));
        QVERIFY(t.find("restore-avatar"));
        t.shot("avatar-library-agent");

        // An agent id that is not in the workspace replaces the library with a notice, and not
        // even a new template can be started from there.
        ScreenFixture u;
        u.open("/avatars?agent=gone", u.account());
        QVERIFY(u.find("avatar-agent-not-found"));
        QVERIFY(!u.find("new-avatar"));
    }

    void use_data()
    {
        QTest::addColumn<QString>("query");
        // The number of PATCH requests expected, followed by whether the route closes with a
        // result.
        QTest::addColumn<int>("patches");
        QTest::addColumn<bool>("returned");
        QTest::newRow("pick") << "?pick=true" << 0 << true;
        // With both parameters present the template is only handed back: no request is sent even
        // though an agent is named.
        QTest::newRow("pick wins over agent") << "?agent=a1&pick=true" << 0 << true;
        QTest::newRow("agent") << "?agent=a1" << 1 << true;
        QTest::newRow("free") << "" << 1 << false;
    }
    // "Use" returns at once in pick mode, after the assignment for an agent,
    // and in free mode asks for which agent and stays.
    void use()
    {
        QFETCH(QString, query);
        QFETCH(int, patches);
        QFETCH(bool, returned);
        ScreenFixture s("en");
        s.service.on("PATCH", "/v1/agents/a1", echoAgent);
        s.open("/chats", s.account());
        // The library is pushed on top of the chats page, so it has a caller to return to; the
        // handle tells when it closed and with which value.
        auto pushed = start(s.router().push("/avatars" + query));
        QVERIFY(s.tap("use-avatar-builtin:sage"));
        // Free mode has no agent yet, so the choice sheet stands between the tap and the request.
        if (query.isEmpty()) {
            QTRY_VERIFY(s.find("choose-agent-a1"));
            QVERIFY(s.tap("choose-agent-a1"));
            QTRY_COMPARE(s.messageBarText(), QStringLiteral("Avatar applied for a1."));
        }
        QTRY_COMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").size(), patches);
        if (returned) {
            QTRY_VERIFY(pushed->done);
            QCOMPARE(presetFromResult(*pushed->value)->id, QStringLiteral("builtin:sage"));
        } else {
            QTRY_VERIFY(!library(s)->inProgress());
            QVERIFY(library(s));
            QVERIFY(!pushed->done);
        }
        if (patches) {
            const QJsonObject body = s.service.requestsTo("PATCH", "/v1/agents/a1").first().json().toObject();
            QCOMPARE(body.value("avatarPresetId").toString(), QStringLiteral("builtin:sage"));
            // The agent stores the full design of the built-in template as well as its id, so the
            // saved copy must equal the default look for sage.
            QTRY_COMPARE(s.saved().agent("a1")->avatarDesign(),
                         std::optional<AvatarDesign>(AvatarDesign::defaultFor(AvatarKind::sage)));
        }
    }

    // A refused assignment is shown and leaves the library as it was.
    void refusedAssignment()
    {
        ScreenFixture s;
        s.service.on("PATCH", "/v1/agents/a1", Reply::json(500, QByteArray(R"({"error":"Zu viele Anfragen."})")));
        s.open("/chats", s.account());
        auto pushed = start(s.router().push("/avatars?agent=a1"));
        QVERIFY(s.tap("use-avatar-builtin:nova"));
        // Read straight after the tap, while the assignment is still running: the page locks for
        // its duration and must unlock after a failure too, as the check below the wait shows.
        QVERIFY(!s.find<QPushButton>("new-avatar")->isEnabled());
        QTRY_VERIFY(!library(s)->inProgress());
        QVERIFY(s.find<QPushButton>("new-avatar")->isEnabled());
        QVERIFY(!s.messageBarText().isEmpty());
        QVERIFY(!pushed->done);
    }

    // Restoring drops the agent's own design at the service and closes the
    // library; while it runs no tile can start another change.
    void restore()
    {
        ScreenFixture s;
        // The usual echo answer is held for 300 ms, which leaves time to inspect the disabled
        // tiles while the request is still open.
        s.service.on("PATCH", "/v1/agents/a1", [](const FakeAgentService::Request &request) {
            FakeAgentService::Reply reply = echoAgent(request);
            reply.headDelayMs = 300;
            return reply;
        });
        s.open("/chats", withTemplate(s));
        auto pushed = start(s.router().push("/avatars?agent=a1"));
        QVERIFY(s.tap("restore-avatar"));
        QTRY_COMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").size(), 1);
        for (const char *name : {"use-avatar-p1", "avatar-menu-p1", "use-avatar-builtin:nova", "edit-avatar-builtin:nova"})
            QVERIFY2(!s.find<QAbstractButton>(QString::fromLatin1(name))->isEnabled(), name);
        // Clicks a disabled button on purpose. The request count after closing is still one, so
        // the click started no second change.
        QTest::mouseClick(s.find<QPushButton>("use-avatar-builtin:nova"), Qt::LeftButton);
        QTRY_VERIFY(pushed->done);
        QCOMPARE(s.service.requestsTo("PATCH", "/v1/agents/a1").size(), 1);
        // The route closes with an invalid value because restoring yields no template to hand
        // back.
        QVERIFY(!pushed->value->isValid());
        const QJsonObject body = s.service.requestsTo("PATCH", "/v1/agents/a1").first().json().toObject();
        // QJsonObject gives an undefined value for an absent key, and isNull() is false for that.
        // The check therefore demands that the key is sent with an explicit null.
        QVERIFY(body.value("avatarDesign").isNull());
        QVERIFY(!s.saved().agent("a1")->avatarDesign());
    }

    // Deleting asks first; the template goes, the agent keeps its design.
    void deleteTemplate()
    {
        ScreenFixture s("en");
        s.open("/avatars", withTemplate(s), 1280);
        AvatarTile *tile = library(s)->ownTiles().first();
        // Deleting is the second menu entry and editing the first, so a change in the menu's order
        // has to be followed here. Triggering the action avoids opening the popup.
        tile->menu()->actions().at(1)->trigger();
        QTRY_VERIFY(s.find("keep-template"));
        QVERIFY(s.tap("keep-template"));
        QTRY_VERIFY(!s.find("keep-template"));
        QCOMPARE(s.saved().avatarPresets().size(), 1);

        tile->menu()->actions().at(1)->trigger();
        QTRY_VERIFY(s.find("delete-template"));
        QVERIFY(s.tap("delete-template"));
        QTRY_VERIFY(s.saved().avatarPresets().isEmpty());
        QTRY_VERIFY(!s.find("own-avatars-title"));
        const Agent agent = *s.saved().agent("a1");
        QCOMPARE(agent.avatarDesign(), std::optional<AvatarDesign>(roseDesign));
        QVERIFY(!agent.avatarPresetId());
        // The pattern matches any path: deleting a template touches the workspace alone and sends
        // no agent change to the service.
        QVERIFY(s.service.requestsTo("PATCH", ".*").isEmpty());
    }

    // Editing an own template in free mode comes back to the library, whose
    // tile follows the change in place; a new template comes first.
    void editingInFreeMode()
    {
        ScreenFixture s;
        s.open("/chats", withTemplate(s), 1280);
        auto pushed = start(s.router().push("/avatars"));
        // Held as a guarded pointer so that the check after saving can tell an updated tile from
        // one that was deleted and built again.
        QPointer<AvatarTile> tile = library(s)->ownTiles().first();
        tile->menu()->actions().at(0)->trigger();
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars/p1/edit"));
        QVERIFY(s.tap("mouth-smile"));
        QVERIFY(s.tap("save-avatar"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars"));
        QVERIFY(tile);
        QCOMPARE(library(s)->ownTiles(), QList<AvatarTile *>{tile.data()});
        QCOMPARE(tile->preset().design.mouth, MouthShape::smile);

        QVERIFY(s.tap("new-avatar"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars/new"));
        QVERIFY(s.tap("save-avatar"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars"));
        QTRY_COMPARE(library(s)->ownTiles().size(), 2);
        // The new template takes the first place, which moves the old tile, still the same widget,
        // to index 1.
        QCOMPARE(library(s)->ownTiles().at(1), tile.data());
        QVERIFY(!pushed->done);
    }

    // A library of any size costs a screenful of tiles; the tiles follow
    // their templates by id, a new one first moves the others along.
    void aLargeLibraryMakesOnlyTheTilesInView()
    {
        ScreenFixture s;
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
        for (int i = 0; i < 500; ++i)
            data.avatarPresets << AvatarPreset{QStringLiteral("p%1").arg(i), QStringLiteral("Template %1").arg(i), roseDesign};
        s.open("/avatars", s.account(data), 1280);
        QTRY_VERIFY(!library(s)->ownTiles().isEmpty());
        QVERIFY(library(s)->ownTiles().size() < 60);
        QPointer<AvatarTile> first = library(s)->ownTiles().first();
        QCOMPARE(first->preset().id, QStringLiteral("p0"));

        // The template is saved behind the page's back, so the library has to notice the workspace
        // change by itself.
        const AvatarPreset added = await(AgentOperations::of(*s.controller).saveAvatarPreset(QStringLiteral("New"), roseDesign));
        QTRY_COMPARE(library(s)->ownTiles().first()->preset().id, added.id);
        // The widget that showed p0 moves along with its template to the second place; it is not
        // refilled with the new one's data.
        QCOMPARE(library(s)->ownTiles().at(1), first.data());
    }

    void agentChoiceOfAnyLength_data()
    {
        QTest::addColumn<int>("agents");
        QTest::newRow("a few") << 3;
        QTest::newRow("thousands") << 5000;
    }
    // "For which agent?" makes rows only for what is in view, and the last
    // agent is still reached and chosen by its own row.
    void agentChoiceOfAnyLength()
    {
        QFETCH(int, agents);
        QList<Agent> list;
        for (int i = 0; i < agents; ++i)
            list << makeAgent(QStringLiteral("a%1").arg(i));
        AgentChoiceSheet sheet(list, {});
        sheet.resize(400, 500);
        sheet.show();
        // Rows are made for what is in view, so the sheet needs a size and must be on screen
        // before they are counted.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *rows = sheet.findChild<LazyRows *>(QStringLiteral("agent-choice-list"));
        QVERIFY(rows);
        QCOMPARE(rows->rowCount(), agents);
        QTRY_VERIFY(sheet.findChild<QAbstractButton *>(QStringLiteral("choose-agent-a0")));
        // With 3 agents the limit is 3, with 5000 it is 20. The search covers every button in the
        // sheet, so adding one besides the rows would break the short case.
        QVERIFY(sheet.findChildren<QAbstractButton *>().size() <= qMin(agents, 20));
        test::saveShots(&sheet, QStringLiteral("agent-choice-%1").arg(agents));
        const QString last = QStringLiteral("a%1").arg(agents - 1);
        rows->scrollToRow(agents - 1);
        // Looked up without waiting, so scrollToRow() must have built the row by the time it
        // returns.
        auto *row = sheet.findChild<QAbstractButton *>(QStringLiteral("choose-agent-") + last);
        QVERIFY(row);
        QCOMPARE(row->accessibleName(), last);
        QSignalSpy chosen(&sheet, &AgentChoiceSheet::chosen);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        // The signal carries the agent's id, which shows that the row built last is tied to the
        // last agent and not to a recycled position.
        QCOMPARE(chosen.first().first().toString(), last);
    }
};

HALVO_TEST(AvatarLibraryTest)
#include "AvatarLibraryTest.moc"
