// Rescuing broken turns on each road (stored reply, replay, resend), stopping
// replies, retrying them, and turns that the service answers badly.
#include "TurnSupport.h"
#include "application/Detached.h"
#include "application/TurnOperations.h"
#include "data/store/StoreException.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// The last part of the address is left open for any single path segment, so the tests do not have
// to know the id that the app gives the reply while it runs.
const QString storedPath = QStringLiteral("/v1/conversations/c1/requests/[^/]+");
// run-1 is the id that the scripted streams send in their "run" event. The app can ask for this
// address only after it has received that id.
const QString replayPath = QStringLiteral("/v1/runs/run-1/events");
const QString cancelPath = QStringLiteral("/v1/conversations/c1/cancel");
// Sent for a stored reply, this means that the service has none, and the rescue goes on to the
// next road. Sent for a replay, it means that the run is lost.
const QByteArray notFound = R"({"error": "not found"})";

// Advances the clock through every wait until the task has ended.
template <typename T> bool runOut(ChatSetup &s, const std::shared_ptr<Outcome<T>> &outcome,
                                  std::chrono::milliseconds step = 15s)
{
    // The limit of 200 rounds turns a turn that never ends into a failed test instead of one that
    // hangs. One round ends at most one wait of the turn, so even the 29 waits between thirty
    // replays fit in easily.
    for (int i = 0; i < 200 && !outcome->done; ++i) {
        // The clock moves only when something is waiting on it. Moved earlier, the time would pass
        // before the turn has asked for its wait, and that wait would then start afresh. The
        // second look at done avoids a needless step when the turn ended in the meantime.
        if (settle([&] { return outcome->done || s.f.clock.pendingSleeps() > 0; }) && !outcome->done)
            s.f.clock.advance(step);
    }
    return outcome->done;
}

} // namespace

// A stream that ends without a "done" event is broken, and the app then looks for the stored
// reply, replays the run and at last sends the message again. The tests choose the road by closing
// the ones before it: a 404 for the stored reply leads to the replay, and a 404 for the replay, or
// a stream that never named its run, leads to sending again. Counting the requests then shows
// which roads were taken and how often.
class RecoveryTest : public QObject {
    Q_OBJECT

private slots:
    // The notices and refusals below are compared as German sentences. A test for another language
    // changes it for itself.
    void init() { applyAppLocale(QLocale(QStringLiteral("de"))); }

    void failureWithAMessageEndsWithItsNotice()
    {
        ChatSetup s;
        s.build();
        // The service refuses the message outright and says why, so there is no stream and no run
        // to replay.
        s.f.service.on("POST", s.streamPath, Reply::json(402, QByteArray(R"({"error": "Budget reicht nicht."})")));
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));

        const Message reply = *s.lastReply();
        // Pending and failed together mark a reply that ended badly and can be retried. Pending
        // alone means that it is still being worked on.
        QVERIFY(reply.pending() && reply.failed());
        QCOMPARE(reply.notice(), std::optional<QString>(QStringLiteral("Budget reicht nicht.")));
        // One look for the stored reply is still made, in case the turn did go through. After that
        // the refusal is final, and the message is not sent a second time.
        QCOMPARE(s.sent("GET", storedPath).size(), 1);
        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
        QVERIFY(s.sent("GET", QStringLiteral("/v1/runs/.*")).isEmpty());
    }

    // A save that fails while the reply streams is the device's failure, not
    // the service's: it reaches the caller as it is, the connection state
    // stays as the service left it, and no rescue is sent to the service.
    void failedSaveDuringTheReplyIsNotANetworkFailure()
    {
        ChatSetup s;
        s.build();
        // The stream is complete up to its "done" event, so the turn would succeed if the saves
        // did. Any failure seen below therefore comes from the disk.
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hel"),
                                            step("3", "token", "lo"),
                                            step("4", "done", json(R"({"reply": {"text": "Hello"}})"))})}}));
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));
        QCOMPARE(s.f.connection.value(), ServiceConnection::connected);
        // Every change of state is collected, because a short spell of offline could be over again
        // by the time the test looks at the end.
        QList<ServiceConnection> states;
        connect(&s.f.connection, &ServiceConnectionController::changed, this,
                [&](ServiceConnection state) { states << state; });
        // Once the placeholder is stored, a folder in the way of the temporary
        // file makes every later save fail.
        connect(&s.controller(), &WorkspaceController::changed, this, [&] {
            const auto reply = s.lastReply();
            // A pending reply in the shown workspace means that the placeholder has been saved, so
            // the folder comes neither too early nor, thanks to the check for it, twice.
            if (reply && reply->pending() && !QFileInfo::exists(s.f.workspacePath() + QStringLiteral(".tmp")))
                QVERIFY(QDir().mkpath(s.f.workspacePath() + QStringLiteral(".tmp/blocked")));
        });

        const auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(runOut(s, outcome));
        QVERIFY(outcome->failure);
        // The caller has to get the store's own exception, not one dressed up as a failure of the
        // network. Rethrowing it is the way to check its type.
        QVERIFY_THROWS_EXCEPTION(StoreException, std::rethrow_exception(outcome->failure));
        QVERIFY2(!states.contains(ServiceConnection::offline), "a local failure turned the state offline");
        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
        QVERIFY(s.sent("GET", storedPath).isEmpty());
        QVERIFY(s.sent("GET", QStringLiteral("/v1/runs/.*")).isEmpty());
        // Nothing that was not saved was shown.
        QCOMPARE(s.lastReply()->text(), QString());
    }

    // In the first row the service has the finished reply. In the second it has no reply yet but
    // says that the turn has become a research run, so the placeholder has to stay open and not
    // count as failed.
    void storedAnswerReplacesThePlaceholder_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("replyId");
        QTest::addColumn<bool>("research");
        QTest::newRow("stored reply") << QByteArray(R"({"message": {"id": "u-srv"},
            "reply": {"id": "r-srv", "text": "  Stored answer  ", "files": ["out/x.pdf"]}})")
                                      << "r-srv" << false;
        QTest::newRow("research run") << QByteArray(R"({"status": "research", "message": {"id": "u-srv"}})")
                                      << QString() << true;
    }

    void storedAnswerReplacesThePlaceholder()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, replyId);
        QFETCH(bool, research);
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Sto")})}}));
        s.f.service.on("GET", storedPath, Reply::json(200, stored));

        await(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));

        const Message reply = *s.lastReply();
        // The stored answer also names the user's message, so the local copy takes over the
        // service's id u-srv.
        QVERIFY(s.message(QStringLiteral("u-srv")).has_value());
        if (research) {
            QVERIFY(reply.pending() && !reply.failed());
            // The source is what tells this open reply from an ordinary one whose stream broke.
            QCOMPARE(reply.source(), std::optional<QString>(QStringLiteral("research")));
        } else {
            QCOMPARE(reply.id(), replyId);
            QVERIFY(!reply.pending());
            // The blanks at both ends stay: the stored text replaces the partial "Sto" exactly as
            // it was sent.
            QCOMPARE(reply.text(), QStringLiteral("  Stored answer  "));
            // The file named in the stored reply is not taken over into the message.
            QVERIFY(reply.files().isEmpty());
        }
        // With a usable stored answer the rescue is over: no replay is asked for, and the message
        // is not sent again.
        QVERIFY(s.sent("GET", QStringLiteral("/v1/runs/.*")).isEmpty());
        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
    }

    void replayContinuesAfterTheLastEventId()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hello wor")})}}));
        s.f.service.on("GET", storedPath, Reply::json(200, QByteArray(R"({"message": {"id": "u-srv"},
            "reply": {"id": "r-srv", "text": "Hello world."}})")));
        // The count limits this answer to the first two looks, which find nothing. The third look
        // gets the stored reply set just above.
        s.f.service.on("GET", storedPath, Reply::json(404, notFound), 2);
        s.f.service.on("GET", replayPath, Reply::text(200, sse({step("3", "token", "ld")}), "text/event-stream"));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        // A turn that waits on the clock has finished its first replay without reaching the end of
        // the reply, so the state between two attempts can be checked here.
        QVERIFY(settle([&] { return s.f.clock.pendingSleeps() > 0; }));
        const auto replays = s.sent("GET", replayPath);
        QCOMPARE(replays.size(), 1);
        // The last event received had the id 2, so the replay asks for what comes after it and
        // gets only event 3.
        QCOMPARE(replays[0].query.queryItemValue(QStringLiteral("after")), QStringLiteral("2"));
        const auto grown = ChatSetup::find(s.onDisk(), s.lastReply()->id());
        // With a cursor the replayed token is added to the text: "Hello wor" and "ld" give "Hello
        // world". It is read from disk to show that the partial text is saved as well.
        QCOMPARE(grown->text(), QStringLiteral("Hello world"));
        // The replay brought no "done" event, so the reply must not look finished yet.
        QVERIFY(grown->streaming());

        s.f.clock.advance(2s);
        QVERIFY(settle([&] { return outcome->done; }));
        QVERIFY(!outcome->error);
        QCOMPARE(s.lastReply()->id(), QStringLiteral("r-srv"));
        // The full stop is only in the stored reply. It shows that the final text comes from there
        // and not from the pieces put together.
        QCOMPARE(s.lastReply()->text(), QStringLiteral("Hello world."));
        QCOMPARE(s.f.clock.requestedSleeps(), (std::vector<std::chrono::milliseconds>{2s}));
    }

    // A replay without a cursor starts at the run's first event, so it holds
    // the whole reply; appending it would show the start twice.
    void replayFromTheFirstEventReplacesTheText()
    {
        ChatSetup s;
        s.build();
        // The events carry no ids, so there is nothing that a replay could name as the point to go
        // on from.
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step(nullptr, "run", "run-1"), step(nullptr, "token", "Hello wor")})}}));
        s.f.service.on("GET", storedPath, Reply::json(200, QByteArray(R"({"message": {"id": "u-srv"},
            "reply": {"id": "r-srv", "text": "Hello world"}})")));
        s.f.service.on("GET", storedPath, Reply::json(404, notFound), 3);
        s.f.service.on("GET", replayPath,
                       Reply::text(200, sse({step(nullptr, "run", "run-1"), step(nullptr, "token", "Hello "),
                                             step(nullptr, "token", "world")}),
                                   "text/event-stream"));
        QStringList shown;
        // Each text shown while the reply streams is noted, because a wrong step in between could
        // no longer be seen in the final text.
        connect(&s.controller(), &WorkspaceController::changed, this, [&] {
            const auto reply = s.lastReply();
            if (reply && reply->streaming())
                shown << reply->text();
        });

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(s.advanceWhenWaiting(2s));
        QVERIFY(s.advanceWhenWaiting(4s));
        QVERIFY(settle([&] { return outcome->done; }));

        // The reader must see neither the text shrink to "Hello " while a replay starts over nor
        // the doubled "Hello worHello world". The replayed text is therefore shown only once it
        // has caught up.
        QCOMPARE(shown, (QStringList{"Hello wor", "Hello world", "Hello world"}));
        for (const auto &replay : s.sent("GET", replayPath))
            QVERIFY(!replay.query.hasQueryItem(QStringLiteral("after")));
        QCOMPARE(s.lastReply()->text(), QStringLiteral("Hello world"));
    }

    // The wait named by the service holds as it is given. A 429 that names none leads to a wait of
    // 60 seconds.
    void waitsFollowTheScheduleAndTheService_data()
    {
        QTest::addColumn<QByteArray>("throttle");
        QTest::addColumn<int>("waitSeconds");
        QTest::newRow("the service's wait") << QByteArray(R"({"error": "x", "retryAfterSeconds": 30})") << 30;
        QTest::newRow("no wait given") << QByteArray(R"({"error": "x"})") << 60;
    }

    void waitsFollowTheScheduleAndTheService()
    {
        QFETCH(QByteArray, throttle);
        QFETCH(int, waitSeconds);
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath, Reply::events({{sse({step("1", "run", "run-1")})}}));
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));
        // The count is shared, so that the test reads the same number that the service's handler
        // raises.
        auto pulls = std::make_shared<int>(0);
        s.f.service.on("GET", replayPath, [pulls, throttle](const FakeAgentService::Request &) {
            // Only the third replay is throttled. The others get an empty stream, which is an
            // answer but brings the turn no further.
            return ++*pulls == 3 ? Reply::json(429, throttle) : Reply::text(200, "", "text/event-stream");
        });

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        // The replays and waits take turns: replay, 2 s, replay, 4 s, throttled replay, the
        // service's wait, and then 15 s twice. The throttled wait takes the place of the third one
        // in the schedule, and the schedule goes on behind it.
        const std::vector<std::chrono::milliseconds> expected{2s, 4s, std::chrono::seconds(waitSeconds), 15s, 15s};
        for (const auto wait : expected)
            QVERIFY(s.advanceWhenWaiting(wait));
        QVERIFY(settle([&] { return s.f.clock.pendingSleeps() > 0; }));
        // Five waits lie between six replays. The sixth has been made and the turn is waiting
        // again.
        QCOMPARE(*pulls, 6);
        // The sixth wait has already been asked for, so the list is longer than expected, and only
        // its first five entries are compared.
        QVERIFY(std::equal(expected.begin(), expected.end(), s.f.clock.requestedSleeps().begin()));

        await(TurnOperations::of(s.controller()).stopReply(s.lastReply()->id()));
        // The stop came during a wait. The clock runs past the end of that wait to show that no
        // seventh replay follows.
        s.f.clock.advance(15s);
        QVERIFY(settle([&] { return outcome->done; }));
        QCOMPARE(*pulls, 6);
        QVERIFY(s.lastReply()->isCancelled());
    }

    void givesUpAfterThirtyReplaysThenSendsAgainThenFails()
    {
        ChatSetup s;
        s.build();
        // The stream answers only the first sending. The second one does not get it and so cannot
        // start the thirty replays all over again.
        s.f.service.on("POST", s.streamPath, Reply::events({{sse({step("1", "run", "run-1")})}}), 1);
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));
        s.f.service.on("GET", replayPath, Reply::text(200, "", "text/event-stream"));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(runOut(s, outcome));
        QVERIFY(!outcome->error);

        QCOMPARE(s.sent("GET", replayPath).size(), 30);
        QCOMPARE(s.sent("POST", s.streamPath).size(), 2);
        const auto &sleeps = s.f.clock.requestedSleeps();
        // Thirty replays have 29 waits between them. There may be more entries, because sending
        // the message again can add waits of its own.
        QVERIFY(sleeps.size() >= 29);
        std::chrono::milliseconds total{0};
        for (size_t i = 0; i < 29; ++i)
            total += sleeps[i];
        // The sum fits waits of 2, 4 and 8 seconds followed by 26 waits of 15 seconds: 14 + 390 =
        // 404. A change to the schedule or to the number of replays shows up here.
        QCOMPARE(total, std::chrono::milliseconds(404s));
        const Message reply = *s.lastReply();
        QVERIFY(reply.pending() && reply.failed());
        // The service never gave a reason, so the reply has failed without a notice.
        QCOMPARE(reply.notice(), std::nullopt);
    }

    void lostRunIsSentAgainWithOnlyItsText()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath, Reply::json(200, QByteArray(R"({"reply": {"text": "Done"}})")));
        // The later entry counts once and goes first: the first sending gets a stream that breaks,
        // the second one the finished answer above.
        s.f.service.on("POST", s.streamPath, Reply::events({{sse({step("1", "run", "run-1")})}}), 1);
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));
        // A 404 for the replay means that the run no longer exists, so waiting and asking again
        // would not help and the message is sent once more.
        s.f.service.on("GET", replayPath, Reply::json(404, notFound));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi"),
                                                        {QStringLiteral("web")}, {QStringLiteral("uploads/p.png")},
                                                        {QStringLiteral("uploads/p.png"), QStringLiteral("uploads/f.txt")}));
        QVERIFY(runOut(s, outcome, 200ms));
        QVERIFY(!outcome->error);

        const auto posts = s.sent("POST", s.streamPath);
        QCOMPARE(posts.size(), 2);
        const QJsonObject first = posts[0].json().toObject();
        const QJsonObject again = posts[1].json().toObject();
        // The keys of a QJsonObject come sorted, so this compares the whole body: the tools,
        // attachments and files of the first sending are left out.
        QCOMPARE(again.keys(), (QStringList{"clientKey", "text"}));
        // The key has to be the same both times, as it marks the two sendings as one turn. With a
        // new key the second would look like another message.
        QCOMPARE(again.value(u"clientKey"), first.value(u"clientKey"));
        QCOMPARE(again.value(u"text").toString(), QStringLiteral("Hi"));
        QCOMPARE(s.lastReply()->text(), QStringLiteral("Done"));
        QVERIFY(!s.lastReply()->pending());
    }

    void conflictThreeTimesEndsWithOneMoreLookForTheStoredReply()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath, Reply::json(409, QByteArray(R"({"error": "conflict"})")));
        // This stream names no run, so no replay is possible and the rescue goes straight from the
        // stored reply to sending again.
        s.f.service.on("POST", s.streamPath, Reply::events({{sse({step(nullptr, "token", "Hel")})}}), 1);
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(runOut(s, outcome, 200ms));
        QVERIFY(!outcome->error);

        // The first sending gets the broken stream and three more get a 409. After the third
        // conflict the app stops sending.
        QCOMPARE(s.sent("POST", s.streamPath).size(), 4);
        // The last word about the chat is one more look for the stored reply.
        std::optional<FakeAgentService::Request> last;
        // Requests about other things may come in between or afterwards, so only those for this
        // conversation count.
        for (const auto &request : s.f.service.requests())
            if (request.path.startsWith(u"/v1/conversations/c1/"))
                last = request;
        QVERIFY(last);
        QCOMPARE(last->method, QStringLiteral("GET"));
        QVERIFY(last->path.contains(QStringLiteral("/requests/")));
        QVERIFY(s.lastReply()->failed());
        QCOMPARE(s.lastReply()->notice(), std::nullopt);
    }

    void stopDuringARecoveryWaitEndsIt()
    {
        ChatSetup s;
        s.build();
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hel")})}}));
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));
        // The replay adds "lo" but no end, so the turn holds "Hello" and goes into its first wait.
        s.f.service.on("GET", replayPath, Reply::text(200, sse({step("3", "token", "lo")}), "text/event-stream"));
        s.f.service.on("POST", cancelPath, Reply::json(200, QByteArray("{}")));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(settle([&] { return s.f.clock.pendingSleeps() > 0; }));
        QCOMPARE(s.lastReply()->text(), QStringLiteral("Hello"));
        const QString replyId = s.lastReply()->id();

        await(TurnOperations::of(s.controller()).stopReply(replyId));
        // Time moves past the wait that was running when the reply was stopped. Without this step
        // the test could not tell a turn that has ended from one that is merely still asleep.
        s.f.clock.advance(2s);
        QVERIFY(settle([&] { return outcome->done; }));
        // A late replay or resend would first wait on the clock.
        QVERIFY(settle([&] { return s.f.service.openConnections() == 0; }));
        QCOMPARE(s.f.clock.pendingSleeps(), 0);

        // Both counts are those from before the stop: one replay and one sending.
        QCOMPARE(s.sent("GET", replayPath).size(), 1);
        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
        const auto cancels = s.sent("POST", cancelPath);
        QCOMPARE(cancels.size(), 1);
        // The service is told which turn to cancel by its clientKey, and that is the id of the
        // reply on the device.
        QCOMPARE(cancels[0].json().toObject().value(u"clientKey").toString(), replyId);
        const Message reply = *ChatSetup::find(s.onDisk(), replyId);
        // Stopping keeps the text that has arrived and adds the notice to it.
        QCOMPARE(reply.text(), QStringLiteral("Hello"));
        QCOMPARE(reply.notice(), std::optional<QString>(QStringLiteral("Abgebrochen.")));
    }

    void stoppedReplyIsNeverRescued_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("German") << "de" << "Abgebrochen.";
        QTest::newRow("English") << "en" << "Cancelled.";
    }

    void stoppedReplyIsNeverRescued()
    {
        QFETCH(QString, language);
        QFETCH(QString, notice);
        // The guard comes before the setup, so the language of the row already holds when the
        // notice is written.
        const LanguageScope guard(language);
        ChatSetup s;
        s.build();
        Reply stream = Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hel")})}});
        // The stream stays open after its two events, so the reply is still running when it is
        // stopped.
        stream.stallBody = true;
        s.f.service.on("POST", s.streamPath, stream);
        // The stored reply and the replay would both work here. A rescue started by mistake would
        // therefore change the text to "Stored" or "Hello", and the checks below would see it.
        s.f.service.on("GET", storedPath, Reply::json(200, QByteArray(R"({"message": {"id": "u-srv"},
            "reply": {"id": "r-srv", "text": "Stored"}})")));
        s.f.service.on("GET", replayPath, Reply::text(200, sse({step("3", "token", "lo")}), "text/event-stream"));
        auto noticeWhenTold = std::make_shared<std::optional<QString>>();
        s.f.service.on("POST", cancelPath, [&s, noticeWhenTold](const FakeAgentService::Request &) {
            *noticeWhenTold = s.lastReply() ? ChatSetup::find(s.onDisk(), s.lastReply()->id())->notice()
                                            : std::nullopt;
            return Reply::json(200, QByteArray("{}"));
        });

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        // The wait ends only when the first token is shown. Stopped earlier, the reply would have
        // no text, and the test could not see that it is kept.
        QVERIFY(settle([&] { return s.lastReply() && s.lastReply()->text() == u"Hel"; }));
        const QString replyId = s.lastReply()->id();

        await(TurnOperations::of(s.controller()).stopReply(replyId));
        QVERIFY(settle([&] { return outcome->done; }));
        QVERIFY(!outcome->error);
        QCOMPARE(*noticeWhenTold, std::optional<QString>(notice));

        // Stopping it again, now that it has failed, does nothing.
        await(TurnOperations::of(s.controller()).stopReply(replyId));
        QVERIFY(settle([&] { return s.f.service.openConnections() == 0; }));
        QCOMPARE(s.f.clock.pendingSleeps(), 0);
        // The second stop found a reply that had already failed, so no second cancel went out.
        QCOMPARE(s.sent("POST", cancelPath).size(), 1);
        QVERIFY(s.sent("GET", storedPath).isEmpty());
        QVERIFY(s.sent("GET", replayPath).isEmpty());
        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
        const Message reply = *s.message(replyId);
        QCOMPARE(reply.text(), QStringLiteral("Hel"));
        QCOMPARE(reply.notice(), std::optional<QString>(notice));
    }

    // A closed controller leaves the interrupted reply as it stood, for the
    // next start to resume, and sends nothing more.
    void disposeWhileAStreamRunsLeavesTheReplyToResume()
    {
        ChatSetup s;
        s.build();
        Reply stream = Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hel")})}});
        // With the stream held open, dispose() comes in the middle of the reply.
        stream.stallBody = true;
        s.f.service.on("POST", s.streamPath, stream);
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(settle([&] { return s.lastReply() && s.lastReply()->text() == u"Hel"; }));
        const QString replyId = s.lastReply()->id();

        s.controller().dispose();
        QVERIFY(settle([&] { return outcome->done; }));
        // For the caller a closed controller is a quiet end of the turn, not a failure.
        QVERIFY(!outcome->error);
        QVERIFY(settle([&] { return s.f.service.openConnections() == 0; }));
        QCOMPARE(s.f.clock.pendingSleeps(), 0);
        QVERIFY(s.sent("GET", storedPath).isEmpty());
        QVERIFY(s.sent("GET", replayPath).isEmpty());
        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
        const Message reply = *ChatSetup::find(s.onDisk(), replyId);
        // Not failed is the point here: a stopped reply gets a notice and is over, while this one
        // has to stay open so that it can be resumed.
        QVERIFY(reply.pending() && !reply.failed());
        QCOMPARE(reply.text(), QStringLiteral("Hel"));
    }

    // Only a reply that waits for a retry runs again; any other id neither
    // stores nor sends anything.
    void retryOfAReplyThatIsNotWaitingDoesNothing_data()
    {
        // r0 is a reply but already finished, r-gone is in no chat, and u0 is in the chat but is
        // not a reply.
        QTest::addColumn<QString>("replyId");
        QTest::newRow("finished reply") << "r0";
        QTest::newRow("unknown id") << "r-gone";
        QTest::newRow("the user's message") << "u0";
    }
    void retryOfAReplyThatIsNotWaitingDoesNothing()
    {
        QFETCH(QString, replyId);
        ChatSetup s;
        s.build({makeMessage(QStringLiteral("u0"), QStringLiteral("a1"), QStringLiteral("Question"), true),
                 makeMessage(QStringLiteral("r0"), QStringLiteral("a1"), QStringLiteral("Answer"), false)});
        // The spy starts after build(), so a count of zero means that the retry itself published
        // nothing. As an edit is shown once it is saved, nothing was stored either.
        QSignalSpy published(&s.controller(), &WorkspaceController::changed);

        await(TurnOperations::of(s.controller()).retryReplies(QStringLiteral("a1"), replyId));

        QCOMPARE(published.count(), 0);
        QVERIFY(s.sent("POST", s.streamPath).isEmpty());
    }

    // A reply resumed at start-up runs without anyone awaiting it: its
    // failure is reported rather than lost.
    void failureOfAResumedReplyIsReported()
    {
        ChatSetup s;
        Message::Data waiting = makeMessage(QStringLiteral("r0"), QStringLiteral("a1"), QString(), false).data();
        // Pending without failed is the state in which a closed app leaves a running reply. That
        // is why build() below takes it up again.
        waiting.pending = true;
        // Saves fail from the moment the resumed turn reaches the service.
        s.f.service.on("POST", s.streamPath, [&s](const FakeAgentService::Request &) {
            QDir().mkpath(s.f.workspacePath() + QStringLiteral(".tmp/blocked"));
            return Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hel"),
                                        step("3", "done", json(R"({"reply": {"text": "Hello"}})"))})}});
        });
        auto reported = std::make_shared<QStringList>();
        // The handler is shared by the whole program, so the one before it is kept and put back
        // later. It too has to be set before build().
        const auto previous = setDetachedFailureHandler([reported](const char *work, std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const StoreException &) {
                *reported << QString::fromUtf8(work);
            } catch (...) {
            }
        });
        s.build({makeMessage(QStringLiteral("u0"), QStringLiteral("a1"), QStringLiteral("Question"), true),
                 Message(waiting)});

        const bool seen = settle([&] { return !reported->isEmpty(); });
        // The old handler is put back before QVERIFY, because a failed QVERIFY leaves the function
        // at once and the later tests would keep this one.
        setDetachedFailureHandler(previous);
        QVERIFY(seen);
        QCOMPARE(*reported, QStringList{QStringLiteral("resuming a reply")});
        QCOMPARE(s.sent("POST", s.streamPath).size(), 1);
    }

    void retryRunsTheFailedReplyAgainUnderItsId()
    {
        ChatSetup s;
        Message::Data question = makeMessage(QStringLiteral("u0"), QStringLiteral("a1"), QStringLiteral("Question"), true).data();
        // The tools belong to the question, not to the failed reply, so the retry has to fetch
        // them from there.
        question.tools = {QStringLiteral("web")};
        s.build({Message(question), failedReply(QStringLiteral("r0"), QStringLiteral("a1"), QStringLiteral("partial"),
                                                QStringLiteral("Zu viele Anfragen."))});
        // Holds r0 as it was on disk when the request arrived. After the retry the answer has
        // overwritten that state.
        auto whenSent = std::make_shared<std::optional<Message>>();
        s.f.service.on("POST", s.streamPath, [&s, whenSent](const FakeAgentService::Request &) {
            *whenSent = ChatSetup::find(s.onDisk(), QStringLiteral("r0"));
            return Reply::json(200, QByteArray(R"({"reply": {"text": "Answer"}})"));
        });

        await(TurnOperations::of(s.controller()).retryReplies(QStringLiteral("a1"), QStringLiteral("r0")));

        QVERIFY(whenSent->has_value());
        const Message &reset = **whenSent;
        // The partial text and the old notice have to be cleared and saved before the message goes
        // out. Otherwise the new answer could be mixed with what the failed attempt left behind.
        QVERIFY(reset.pending() && !reset.failed() && reset.text().isEmpty() && !reset.notice());
        const QJsonObject body = s.sent("POST", s.streamPath).first().json().toObject();
        // The retry uses the reply's own id as its key, so the answer lands in r0 and no second
        // reply appears in the chat.
        QCOMPARE(body.value(u"clientKey").toString(), QStringLiteral("r0"));
        QCOMPARE(body.value(u"text").toString(), QStringLiteral("Question"));
        QCOMPARE(body.value(u"tools").toArray(), QJsonArray{QStringLiteral("web")});
        QCOMPARE(s.message(QStringLiteral("r0"))->text(), QStringLiteral("Answer"));
        QVERIFY(!s.message(QStringLiteral("r0"))->pending());
    }

    // In the first row a research run is still open in the same chat, and one chat may have only
    // one open answer. In the second row the connection is missing.
    void retryRefusals_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::newRow("another answer still open") << true << "Die letzte Antwort wird noch vorbereitet.";
        QTest::newRow("no service address") << false << "Bitte zuerst anmelden.";
    }

    void retryRefusals()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        ChatSetup s;
        Message::Data research = makeMessage(QStringLiteral("r9"), QStringLiteral("a1"), QString(), false).data();
        research.pending = true;
        research.source = QStringLiteral("research");
        QList<Message> messages{makeMessage(QStringLiteral("u0"), QStringLiteral("a1"), QStringLiteral("Q"), true),
                                failedReply(QStringLiteral("r0"), QStringLiteral("a1"), QString(), std::nullopt)};
        // The open reply is added only for the signed-in row, so each row has just one reason for
        // its refusal.
        if (signedIn)
            messages << Message(research);
        s.build(messages, {}, [signedIn](Workspace::Data &d) {
            if (!signedIn) {
                d.agentServiceUrl.reset();
                d.apiToken.reset();
            }
        });
        const QByteArray before = s.onDisk().toJson();

        QCOMPARE(failureOf(TurnOperations::of(s.controller()).retryReplies(QStringLiteral("a1"), QStringLiteral("r0"))),
                 std::optional<QString>(error));
        // The refusal has to come before the reply is reset. Otherwise r0 would lose its failed
        // state without ever being sent.
        QCOMPARE(s.onDisk().toJson(), before);
        QVERIFY(s.sent("POST", s.streamPath).isEmpty());
    }

    void agentWithoutConversationFailsTheRetriedReply()
    {
        ChatSetup s;
        // The agent a2 is made without a conversation id, so there is no address to which its
        // message could go.
        s.build({makeMessage(QStringLiteral("u2"), QStringLiteral("a2"), QStringLiteral("Q"), true),
                 failedReply(QStringLiteral("r2"), QStringLiteral("a2"), QString(), std::nullopt)},
                {makeAgent(QStringLiteral("a2"))});

        await(TurnOperations::of(s.controller()).retryReplies(QStringLiteral("a2"), QStringLiteral("r2")));

        // Unlike the refusals above, this retry does not fail for the caller. The reason becomes
        // the notice of the reply, which stays in the chat.
        QCOMPARE(s.message(QStringLiteral("r2"))->notice(),
                 std::optional<QString>(QStringLiteral("Bitte den Agenten im verbundenen Konto erstellen.")));
        QVERIFY(s.f.service.requestsTo(QStringLiteral("POST"), QStringLiteral(".*/messages")).isEmpty());
    }

    // Whatever the service sends at the end of a turn, the user's message,
    // the text so far and other chats' failed replies stay.
    void badAnswersNeverLoseTheTurn_data()
    {
        QTest::addColumn<QString>("done");
        QTest::newRow("not a turn") << R"({"reply": {"id": "r-srv"}})";
        QTest::newRow("not an object") << R"(["reply"])";
        QTest::newRow("dream memory of another type") << R"({"reply": {"text": "x"}, "dreamMemory": 5})";
        QTest::newRow("not JSON") << R"({"reply": )";
    }

    void badAnswersNeverLoseTheTurn()
    {
        QFETCH(QString, done);
        ChatSetup s;
        // A second chat with a failed reply of its own shows that the trouble in a1 stays there.
        s.build({makeMessage(QStringLiteral("u9"), QStringLiteral("a2"), QStringLiteral("Other"), true),
                 failedReply(QStringLiteral("r9"), QStringLiteral("a2"), QStringLiteral("half"),
                             QStringLiteral("Zu viele Anfragen."))},
                {makeAgent(QStringLiteral("a2"), QStringLiteral("c2"))});
        // Only the first sending gets this stream. With the stored reply and the run both answered
        // by 404, the bad "done" event is all that the turn ever gets.
        s.f.service.on("POST", s.streamPath,
                       Reply::events({{sse({step("1", "run", "run-1"), step("2", "token", "Hel"),
                                            step("3", "done", done)})}}),
                       1);
        s.f.service.on("GET", storedPath, Reply::json(404, notFound));
        s.f.service.on("GET", replayPath, Reply::json(404, notFound));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(runOut(s, outcome, 200ms));
        QVERIFY(!outcome->error);

        const Workspace disk = s.onDisk();
        // Two messages are from the other chat, and the turn adds the question and its reply,
        // which stand at 2 and 3.
        QCOMPARE(disk.messages().size(), 4);
        QCOMPARE(ChatSetup::find(disk, QStringLiteral("r9"))->notice(),
                 std::optional<QString>(QStringLiteral("Zu viele Anfragen.")));
        QCOMPARE(disk.messages()[2].text(), QStringLiteral("Hi"));
        const Message reply = disk.messages()[3];
        QVERIFY(reply.pending() && reply.failed());
        // The token received before the bad end is kept, and "x" from the third row does not
        // replace it.
        QCOMPARE(reply.text(), QStringLiteral("Hel"));
        QCOMPARE(disk.toJson(), s.current().toJson());
    }

    void runIdThatFailsTheIdRuleNeverReachesAnAddress()
    {
        ChatSetup s;
        s.build();
        // The stream brings no run id, so the only one the app could use is that of the stored
        // answer below.
        s.f.service.on("POST", s.streamPath, Reply::events({{sse({step(nullptr, "token", "Hel")})}}), 1);
        // The slashes and dots would lead a request to another address if the id were put into the
        // path unchecked.
        s.f.service.on("GET", storedPath, Reply::json(200, QByteArray(R"({"runId": "run/../x"})")));

        auto outcome = start(TurnOperations::of(s.controller()).sendMessage(QStringLiteral("a1"), QStringLiteral("Hi")));
        QVERIFY(runOut(s, outcome));
        QVERIFY(!outcome->error);

        // All requests are checked, not just those of one pattern, since a bad id could give an
        // address that nobody expected.
        for (const auto &request : s.f.service.requests())
            QVERIFY2(!request.path.startsWith(u"/v1/runs"), qPrintable(request.path));
        // An id that is turned down counts as no id: the rescue ends without a replay, and the
        // reply fails with its text kept.
        QVERIFY(s.lastReply()->failed());
        QCOMPARE(s.lastReply()->text(), QStringLiteral("Hel"));
    }
};

HALVO_TEST(RecoveryTest)
#include "RecoveryTest.moc"
