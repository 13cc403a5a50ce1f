/*
 * Checks how the controller starts and how its queue handles edits. A test first puts the
 * workspace file and the service's answers in place and only then calls build() on the fixture,
 * because that call already loads the file and makes the first fetch. From then on the edits run
 * one after the other, each saved before it is shown, so the tests compare the controller's value
 * with the file on disk. FrameAccess lets them put their own actions into that queue, and the
 * fixture's clock decides when a waiting action goes on.
 */
#include "controller/FrameAccess.h"
#include "application/SettingsOperations.h"
#include "support/ControllerFixture.h"
#include "support/MetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Compares files as raw bytes, which also works for a file that cannot be parsed. A file that
// cannot be opened gives empty bytes, just like an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Only the name is set in the changes. The given workspace is const and stays as it is; the edit's
// result is the returned one.
Workspace withProfileName(const Workspace &workspace, const QString &name)
{
    Workspace::Changes changes;
    changes.profileName = name;
    return workspace.copyWith(changes);
}

} // namespace

class FrameTest : public QObject {
    Q_OBJECT

private slots:
    void retiredDemoAgentsArePurgedAfterASnapshot_data()
    {
        QTest::addColumn<std::optional<QString>>("conversationId");
        QTest::addColumn<bool>("purged");
        QTest::newRow("demo robot without a conversation") << std::optional<QString>() << true;
        QTest::newRow("agent of that name from the service") << std::optional<QString>(QStringLiteral("c9")) << false;
    }
    // Both rows use the agent id nova, so the id alone must not decide. Only without a
    // conversation is it taken for a demo agent, and then its message, task and approval go with
    // it.
    void retiredDemoAgentsArePurgedAfterASnapshot()
    {
        QFETCH(std::optional<QString>, conversationId);
        QFETCH(bool, purged);
        ControllerFixture f;
        Workspace::Data data;
        // The agent mine has a conversation and has to survive in both rows, together with its
        // message.
        data.agents = { makeAgent(QStringLiteral("nova"), conversationId), makeAgent(QStringLiteral("mine"), "c1") };
        data.messages = { makeMessage(QStringLiteral("m1"), QStringLiteral("nova"), QStringLiteral("hi"), true),
            makeMessage(QStringLiteral("m2"), QStringLiteral("mine"), QStringLiteral("yo"), true) };
        data.tasks = { AgentTask { QStringLiteral("t1"), QStringLiteral("nova"), QStringLiteral("Plan"),
            QStringLiteral("Heute"), TaskStatus::planned } };
        Approval approval;
        approval.id = QStringLiteral("p1");
        approval.agentId = QStringLiteral("nova");
        data.approvals = { approval };
        f.store(Workspace(data));

        auto &controller = f.build();
        QCOMPARE(controller.state(), WorkspaceController::State::data);
        const Workspace onDisk = f.saved();
        // The purge has to reach both the shown workspace and the file; otherwise the agent would
        // be back at the next start.
        for (const Workspace &workspace : { *controller.value(), onDisk }) {
            QCOMPARE(workspace.agent(QStringLiteral("nova")).has_value(), !purged);
            QVERIFY(workspace.agent(QStringLiteral("mine")));
            // Of the two messages one belongs to nova, so 2 becomes 1 when it is purged. The only
            // task and the only approval are nova's, so those lists become empty.
            QCOMPARE(workspace.messages().size(), purged ? 1 : 2);
            QCOMPARE(workspace.tasks().isEmpty(), purged);
            QCOMPARE(workspace.approvals().isEmpty(), purged);
        }
        // A snapshot is made only when something is about to be removed. A start that purges
        // nothing leaves the folder empty.
        QCOMPARE(f.snapshots().size(), purged ? 1 : 0);
        if (purged) {
            // The snapshot holds the workspace as it was before the purge.
            const QByteArray snapshot = fileBytes(f.snapshotsFolder() + QLatin1Char('/') + f.snapshots().first());
            QVERIFY(snapshot.contains("\"nova\""));
        }
        QCOMPARE(f.connection.value(), ServiceConnection::signedOut);
    }

    void firstFetchSetsTheConnectionState_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection is cut without an answer
        QTest::addColumn<ServiceConnection>("expected");
        QTest::newRow("session expired") << 401 << ServiceConnection::sessionExpired;
        QTest::newRow("unreachable") << 0 << ServiceConnection::offline;
        QTest::newRow("service down") << 503 << ServiceConnection::offline;
        // A 404 is still an answer, so the service counts as reached. Only a cut connection or a
        // 503 means offline.
        QTest::newRow("answered") << 404 << ServiceConnection::connected;
    }
    void firstFetchSetsTheConnectionState()
    {
        QFETCH(int, status);
        QFETCH(ServiceConnection, expected);
        ControllerFixture f;
        Workspace::Data data;
        data.agents = { makeAgent(QStringLiteral("a1"), "c1") };
        data.messages = { makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("kept"), true) };
        f.store(f.signedIn(data));
        f.serveEmptyAccount();
        Reply failing = Reply::json(status, QByteArray(R"({"error":"nope"})"));
        // Status 0 is no real HTTP status. For this row the reply made above is thrown away and
        // replaced by one that cuts the connection.
        if (status == 0) {
            failing = Reply();
            failing.cut = true;
        }
        // This has to come after serveEmptyAccount(), so that the failing answer is the one that
        // holds for this address.
        f.service.on("GET", "/v1/auth/me", failing);

        auto &controller = f.build();
        QCOMPARE(controller.state(), WorkspaceController::State::data);
        QCOMPARE(f.connection.value(), expected);
        // The loaded workspace is shown as it was.
        QCOMPARE(controller.value()->agents().size(), 1);
        // The service would have served an empty account. That the message is still there shows
        // that a failed first request does not empty the chat.
        QCOMPARE(controller.value()->messages().size(), 1);
    }

    void firstFetchIsSavedBeforeItIsShown()
    {
        ControllerFixture f;
        Workspace::Data data;
        // The served account does not know this agent, so after a good fetch it has to be gone
        // from both the shown workspace and the file.
        data.agents = { makeAgent(QStringLiteral("gone"), "c1") };
        f.store(f.signedIn(data));
        f.serveEmptyAccount();

        auto &controller = f.build();
        QCOMPARE(f.connection.value(), ServiceConnection::connected);
        QVERIFY(controller.value()->agents().isEmpty());
        QVERIFY(f.saved().agents().isEmpty());
        QCOMPARE(f.saved().profileName(), QStringLiteral("Ada"));
    }

    void loadFailureIsTheValueAndTryAgainRecovers()
    {
        ControllerFixture f;
        QFile file(f.workspacePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The JSON breaks off after the colon, so the file exists but cannot be read as a
        // workspace.
        file.write("{\"version\":");
        file.close();

        auto &controller = f.build();
        QCOMPARE(controller.state(), WorkspaceController::State::error);
        QVERIFY(!controller.error().isEmpty());
        QVERIFY(!controller.value());
        // An edit queued while the load failed fails with that failure.
        QCOMPARE(failureOf(SettingsOperations::of(controller).setAppearance(Appearance::dark)).value_or(QString()), controller.error());
        // Neither the failed load nor the edit after it may write to the broken file. Otherwise an
        // empty workspace would replace data that might still be rescued.
        QCOMPARE(fileBytes(f.workspacePath()), QByteArray("{\"version\":"));

        // With the file gone, a second build() succeeds: a missing file is a normal first start,
        // while an unreadable one is an error.
        QVERIFY(QFile::remove(f.workspacePath()));
        await(controller.build());
        QCOMPARE(controller.state(), WorkspaceController::State::data);
    }

    void queuedEditsSettleInOrder()
    {
        ControllerFixture f;
        f.store(Workspace());
        auto &controller = f.build();
        const QByteArray before = fileBytes(f.workspacePath());

        // An action that holds the queue until the clock moves, so the edits
        // below are all queued before any of them runs.
        auto blocker = start(
            FrameAccess::serial<void>(controller, [&f]() -> QCoro::Task<void> { co_await f.clock.sleep(std::chrono::seconds(1)); }));
        // This edit throws before it returns a workspace, so there is nothing to store. It stands
        // in front of the two good edits to show that its failure stays its own.
        auto failing = start(FrameAccess::change(controller,
            [](const Workspace &) -> Workspace { throw ArgumentError(QStringLiteral("Bad edit.")); }));
        // The name is read from the workspace handed to the edit when it runs, not from the one
        // current when it was queued.
        auto first = start(FrameAccess::change(controller,
            [](const Workspace &w) { return withProfileName(w, w.profileName() + QStringLiteral(" A")); }));
        auto second = start(FrameAccess::change(controller,
            [](const Workspace &w) { return withProfileName(w, w.profileName() + QStringLiteral(" B")); }));
        // The clock has not moved yet, so the blocker still holds the queue and none of the three
        // edits may have ended.
        QVERIFY(!failing->done && !first->done && !second->done);
        f.clock.advance(std::chrono::seconds(1));

        QVERIFY(settle([&] { return blocker->done && failing->done && first->done && second->done; }));
        QCOMPARE(failing->error, std::optional<QString>(QStringLiteral("Bad edit.")));
        QVERIFY(!first->error);
        QVERIFY(!second->error);
        // Each edit saw what the one before it stored; the failed one stored nothing.
        QCOMPARE(controller.value()->profileName(), QStringLiteral("Dein Profil A B"));
        QCOMPARE(f.saved().profileName(), QStringLiteral("Dein Profil A B"));
        QVERIFY(before != fileBytes(f.workspacePath()));
    }

    void aFailedSaveIsNeverPublished()
    {
        ControllerFixture f;
        f.store(Workspace());
        auto &controller = f.build();
        // A folder in the way of the temporary file makes every save fail.
        QVERIFY(QDir().mkpath(f.workspacePath() + QStringLiteral(".tmp/blocked")));
        // The spy is set up after build(), so it counts only what the edit causes and not the
        // changes made by loading.
        QSignalSpy changed(&controller, &WorkspaceController::changed);

        QVERIFY(failureOf(SettingsOperations::of(controller).setAppearance(Appearance::dark)));
        QCOMPARE(changed.count(), 0);
        // The new value may be visible neither in memory nor in the file. If it were shown without
        // being saved, it would silently vanish at the next start.
        QCOMPARE(controller.value()->appearance(), Appearance::system);
        QCOMPARE(f.saved().appearance(), Appearance::system);
        // The queue goes on after the failure.
        QVERIFY(QDir(f.workspacePath() + QStringLiteral(".tmp")).removeRecursively());
        await(SettingsOperations::of(controller).setAppearance(Appearance::light));
        QCOMPARE(f.saved().appearance(), Appearance::light);
    }

    void editsAfterDisposeFailAndWriteNothing()
    {
        ControllerFixture f;
        f.store(Workspace());
        auto &controller = f.build();
        const QByteArray before = fileBytes(f.workspacePath());
        controller.dispose();

        // After dispose() an edit fails with a sentence of its own instead of being dropped in
        // silence.
        QCOMPARE(failureOf(SettingsOperations::of(controller).setAppearance(Appearance::dark)),
            std::optional<QString>(QStringLiteral("Arbeitsbereich geschlossen.")));
        QCOMPARE(fileBytes(f.workspacePath()), before);
        // A refresh, unlike an edit, has nothing of the user's to lose, so it ends without a
        // failure.
        await(controller.refreshWorkspace()); // returns quietly
        QCOMPARE(controller.value()->appearance(), Appearance::system);
    }

    void idsWithinOneMicrosecondDifferInTheirCounter()
    {
        ControllerFixture f;
        auto &controller = f.build();
        // The fixture's clock moves only when it is advanced, so both ids below get the same
        // stamp. Only the counter, first 0 and then 1, keeps them apart.
        const QString stamp = QString::number(f.clock.nowMicros());
        QCOMPARE(FrameAccess::id(controller), stamp + QStringLiteral("-0"));
        QCOMPARE(FrameAccess::id(controller), stamp + QStringLiteral("-1"));
    }
};

HALVO_TEST(FrameTest)
#include "FrameTest.moc"
