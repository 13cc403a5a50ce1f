/*
 * Drives the sheet of shared knowledge in a test window against a scripted service and checks both
 * sides: the rows, texts and enabled states on screen, and the requests that reached the service.
 * Each test builds its own KnowledgeScene, gives the service its replies by method and route, taps
 * open-shared-memory and then finds widgets by object name. Answers arrive through the event loop,
 * so a step that depends on one waits with a QTRY macro, and the plain checks after it rely on
 * that wait. Replies held back by a shared flag let a test look at the state between a request and
 * its answer.
 */
#include "knowledge/KnowledgeScene.h"
#include "application/AccountOperations.h"

#include "design/IconView.h"
#include "design/ThemedLabel.h"
#include "features/agents/KnowledgeRow.h"
#include "features/agents/SharedMemorySheet.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

using namespace halvo;
using namespace halvo::test;

namespace {

// GET lists and POST adds on this route; PATCH and DELETE append an entry's id, as in
// /v1/shared-memories/s1.
const QString sharedRoute = QStringLiteral("/v1/shared-memories");

// One answer with the cases the list must tell apart: proposals with a named and with an empty
// author, active entries without and with an author, an archived entry, and one whose id is a
// number. The last two (s3 and 6) must give no row, so six entries make four rows.
const QByteArray mixed = R"({"memories": [
    {"id": "s1", "content": "Drinks tea", "status": "proposed", "authorName": "Mia"},
    {"id": "s2", "content": "Lives in Berlin", "status": "active"},
    {"id": "s3", "content": "Old", "status": "archived"},
    {"id": "s4", "content": "Works on Fridays", "status": "proposed", "authorName": ""},
    {"id": "s5", "content": "Meetings after ten", "status": "active", "authorName": "Theo"},
    {"id": 6, "content": "Broken", "status": "active"}]})";

// The keys of the shared rows on screen, in order.
QStringList sharedRows(const ScreenFixture &s)
{
    // The prefix leaves out rows of the same class that have other names, and isVisibleTo drops
    // rows that are hidden inside the window.
    QList<KnowledgeRow *> rows;
    for (auto *row : s.window().findChildren<KnowledgeRow *>())
        if (row->objectName().startsWith(QLatin1String("shared-")) && row->isVisibleTo(&s.window()))
            rows << row;
    // Top to bottom, as the user reads them.
    std::sort(rows.begin(), rows.end(), [&s](KnowledgeRow *a, KnowledgeRow *b) {
        // A widget's own y() counts from its parent, so rows with different parents could not be
        // compared by it. Mapping each row's origin to the window puts them all on one scale.
        return a->mapTo(&s.window(), QPoint()).y() < b->mapTo(&s.window(), QPoint()).y();
    });
    QStringList keys;
    for (KnowledgeRow *row : rows)
        keys << row->objectName();
    return keys;
}

// The tool tip as the user reads it: Qt shows one that looks like markup as rich text.
QString shownToolTip(const QWidget *widget)
{
    // Plain text must come back untouched: sending it through the HTML parser would turn a literal
    // "&amp;" into "&" and report something the user does not see.
    const QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Parsing does to the tip what the display does: an unescaped "<b>Mia</b>" loses its tags
    // here, while "&lt;b&gt;" comes back as "<b>". The result therefore equals the raw name only
    // if the name was escaped before it went into markup.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

// The knowledge all agents share, as the sheet from an agent's knowledge.
class SharedKnowledgeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slot without the _data suffix once for each row added here; QFETCH reads
    // the columns by name.
    void listAnswersBecomeRows_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("proposalsHeading"); // empty: neither heading
        QTest::addColumn<bool>("nothingShared");
        QTest::addColumn<bool>("failed");
        // Proposals come first whatever the order of the answer, so s4 stands above s2. The number
        // in the heading counts proposals only.
        QTest::newRow("proposals and active entries")
            << mixed
            << QStringList{"shared-proposal-s1", "shared-proposal-s4", "shared-memory-s2", "shared-memory-s5"}
            << "Waiting for you (2)" << false << false;
        // The note that nothing is shared speaks of active entries alone: it is expected here
        // although a proposal has its row.
        QTest::newRow("proposals only") << QByteArray(R"({"memories": [{"id": "s1", "content": "a", "status": "proposed"}]})")
                                        << QStringList{"shared-proposal-s1"} << "Waiting for you (1)" << true << false;
        QTest::newRow("empty") << QByteArray(R"({"memories": []})") << QStringList() << QString() << true << false;
        // A 200 answer whose list has the wrong type must count as a failed load with a way to
        // reload, not as an empty list.
        QTest::newRow("not a list") << QByteArray(R"({"memories": "none"})") << QStringList() << QString() << false
                                    << true;
    }
    void listAnswersBecomeRows()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, rows);
        QFETCH(QString, proposalsHeading);
        QFETCH(bool, nothingShared);
        QFETCH(bool, failed);
        KnowledgeScene k;
        QVERIFY(k.open(k.account()));
        // The reply has to be in place before the tap, because opening the sheet sends the
        // request.
        k.s.service.on("GET", sharedRoute, Reply::json(200, answer));
        QVERIFY(k.s.tap(QStringLiteral("open-shared-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("close-shared-memory")));
        auto *sheet = k.s.find<SharedMemorySheet>(QStringLiteral("shared-memory"));
        QVERIFY(sheet);
        QTRY_VERIFY(!sheet->isLoading());
        // Rows added to a shown sheet show on the next turn of the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(labelText(k.s, QStringLiteral("shared-memory-title")), QStringLiteral("Shared knowledge"));
        QCOMPARE(sharedRows(k.s), rows);
        QCOMPARE(labelText(k.s, QStringLiteral("shared-proposals-heading")), proposalsHeading);
        // Both headings come and go together: with a proposal but no active entry, "Applies to
        // all" is still expected.
        QCOMPARE(labelText(k.s, QStringLiteral("shared-active-heading")),
                 proposalsHeading.isEmpty() ? QString() : QStringLiteral("Applies to all"));
        QCOMPARE(k.s.find(QStringLiteral("shared-empty")) != nullptr, nothingShared);
        QCOMPARE(k.s.find(QStringLiteral("shared-reload")) != nullptr, failed);
        QCOMPARE(sheet->hasFailed(), failed);
        // Only the mixed answer gives four rows, so the names used below exist in that case alone.
        if (rows.size() == 4) {
            // The origin under a proposal, and the icons that tell who wrote an entry.
            QCOMPARE(labelText(k.s, QStringLiteral("shared-proposal-s1-note")), QStringLiteral("Suggestion from Mia"));
            // An empty authorName counts as no name at all, which gives the general wording.
            QCOMPARE(labelText(k.s, QStringLiteral("shared-proposal-s4-note")), QStringLiteral("Suggestion from an agent"));
            // For active entries the author decides the icon: s2 has no authorName and counts as
            // the user's own, s5 names Theo and counts as an agent's.
            auto *mine = k.s.find<KnowledgeRow>(QStringLiteral("shared-memory-s2"));
            auto *theirs = k.s.find<KnowledgeRow>(QStringLiteral("shared-memory-s5"));
            QCOMPARE(mine->iconView()->iconName(), QStringLiteral("person"));
            QCOMPARE(mine->iconView()->toolTip(), QStringLiteral("From you"));
            QCOMPARE(theirs->iconView()->iconName(), QStringLiteral("smart_toy"));
            QCOMPARE(theirs->iconView()->toolTip(), QStringLiteral("Suggested by Theo"));
            k.s.shot(QStringLiteral("shared-knowledge-sheet"));
        }
        QVERIFY(k.s.tap(QStringLiteral("close-shared-memory")));
        QTRY_VERIFY(!k.s.find(QStringLiteral("close-shared-memory")));
    }

    // Makes every kind of change in one open sheet and uses the number of GET requests as its
    // clock: each change must bring one more load, so the count goes from 1 to 5. The service
    // answers each load with the same mixed list, so s1 and s4 are there again after every change.
    void decisionsAndChanges()
    {
        KnowledgeScene k;
        QVERIFY(k.open(k.account()));
        k.s.service.on("GET", sharedRoute, Reply::json(200, mixed));
        k.s.service.on("PATCH", sharedRoute + "/s1", Reply::json(200, QByteArray("{}")));
        k.s.service.on("DELETE", sharedRoute + "/s4", Reply::json(200, QByteArray("{}")));
        k.s.service.on("POST", sharedRoute, Reply::json(200, QByteArray("{}")));
        // Forgets what opening the scene requested, so that the sheet's own first load is number
        // 1.
        k.s.service.clearRequests();
        QVERIFY(k.s.tap(QStringLiteral("open-shared-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-proposal-s1-apply")));
        const auto loads = [&] { return k.s.service.requestsTo("GET", sharedRoute).size(); };
        // A reload builds the rows anew, and a new row is shown a moment after
        // the old one went: wait for the row of the finished load.
        const auto enabled = [&](const QString &key) {
            // Looked up anew on each poll, since a pointer kept across a reload could belong to a
            // deleted row. No widget counts as not enabled.
            const QWidget *widget = k.s.find(key);
            return widget && widget->isEnabled();
        };
        QCOMPARE(loads(), 1);

        // Changing a proposal's text sends only the text.
        QVERIFY(k.s.tap(QStringLiteral("shared-proposal-s1")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QCOMPARE(labelText(k.s, QStringLiteral("prepared-prompt-title")), QStringLiteral("Change shared knowledge"));
        QVERIFY(!k.s.find(QStringLiteral("prepare-prompt")));
        // Replaces the old text as a whole, so the request must carry exactly these words.
        k.s.find<QPlainTextEdit>(QStringLiteral("prepared-prompt"))->setPlainText(QStringLiteral("Drinks green tea"));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        // The reload follows the save, so once it is counted the PATCH is on record and last() has
        // something to return.
        QTRY_COMPARE(loads(), 2);
        // Comparing the whole object also fails on extra keys, such as a status sent along with
        // the text.
        QCOMPARE(k.s.service.requestsTo("PATCH", sharedRoute + "/s1").last().json().toObject(),
                 (QJsonObject{{"content", "Drinks green tea"}}));

        // Applying sends the status alone, says so, and loads again.
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-proposal-s1-apply")));
        QTRY_VERIFY(enabled(QStringLiteral("shared-proposal-s1-apply")));
        QVERIFY(k.s.tap(QStringLiteral("shared-proposal-s1-apply")));
        QTRY_COMPARE(k.s.messageBarText(), QStringLiteral("Applied. All agents know this now."));
        // The text change went to the same route before, so last() is needed to get the request of
        // this tap.
        QCOMPARE(k.s.service.requestsTo("PATCH", sharedRoute + "/s1").last().json().toObject(),
                 (QJsonObject{{"status", "active"}}));
        QTRY_COMPARE(loads(), 3);

        // Declining deletes without asking, then loads again.
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-proposal-s4-decline")));
        QTRY_VERIFY(enabled(QStringLiteral("shared-proposal-s4-decline")));
        QVERIFY(k.s.tap(QStringLiteral("shared-proposal-s4-decline")));
        QTRY_COMPARE(loads(), 4);
        QCOMPARE(k.s.service.requestsTo("DELETE", sharedRoute + "/s4").size(), 1);

        // A new entry for all.
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-add"))->isEnabled());
        QVERIFY(k.s.tap(QStringLiteral("shared-add")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QCOMPARE(labelText(k.s, QStringLiteral("prepared-prompt-title")), QStringLiteral("Remember for all agents"));
        QVERIFY(k.s.type(QStringLiteral("prepared-prompt"), QStringLiteral("Has a cat")));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        QTRY_COMPARE(loads(), 5);
        QCOMPARE(k.s.service.requestsTo("POST", sharedRoute).first().json().toObject(),
                 (QJsonObject{{"content", "Has a cat"}}));
    }

    // An agent's name from the service is shown as it is, never as markup.
    void originsArePlainText_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("origin");
        // The name holds both a tag and an entity: shown as markup it would lose the tags and read
        // "&", and escaped twice it would show "&lt;b&gt;".
        QTest::newRow("proposal") << "proposed" << "shared-proposal-s1" << "Suggestion from <b>Mia</b> &amp; co";
        QTest::newRow("active entry") << "active" << "shared-memory-s1" << "Suggested by <b>Mia</b> &amp; co";
    }
    void originsArePlainText()
    {
        QFETCH(QString, status);
        QFETCH(QString, key);
        QFETCH(QString, origin);
        KnowledgeScene k;
        QVERIFY(k.open(k.account()));
        const QJsonObject entry{{"id", "s1"}, {"content", "Drinks tea"}, {"status", status},
                                {"authorName", "<b>Mia</b> &amp; co"}};
        k.s.service.on("GET", sharedRoute, Reply::json(200, QJsonObject{{"memories", QJsonArray{entry}}}));
        QVERIFY(k.s.tap(QStringLiteral("open-shared-memory")));
        QTRY_VERIFY(k.s.find<KnowledgeRow>(key));
        QCOMPARE(shownToolTip(k.s.find<KnowledgeRow>(key)->iconView()), origin);
    }

    // A save whose answer is dropped because the account changed meanwhile
    // (here a sign-out) keeps the editor open with its text and says that
    // nothing was saved.
    void aDroppedSaveSaysSo_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("an agent's entry") << false;
        QTest::newRow("shared knowledge") << true;
    }
    void aDroppedSaveSaysSo()
    {
        QFETCH(bool, shared);
        KnowledgeScene k;
        const QString route = shared ? sharedRoute : memoriesRoute;
        // The held reply waits until this shared flag turns true, which lets the sign-out happen
        // between the request and its answer.
        auto open = std::make_shared<bool>(false);
        k.s.service.on("POST", route, Reply::heldJson(200, "{}", open));
        k.s.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        QVERIFY(k.open(k.account()));
        if (shared) {
            QVERIFY(k.s.tap(QStringLiteral("open-shared-memory")));
            // The button must exist before isEnabled is called on it, and it stays disabled while
            // the list loads.
            QTRY_VERIFY(k.s.find(QStringLiteral("shared-add")) && k.s.find(QStringLiteral("shared-add"))->isEnabled());
        }
        QVERIFY(k.s.tap(shared ? QStringLiteral("shared-add") : QStringLiteral("add-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt")));
        QVERIFY(k.s.type(QStringLiteral("prepared-prompt"), QStringLiteral("Has a cat")));
        QVERIFY(k.s.tap(QStringLiteral("prepared-prompt-accept")));
        // The request has to be out before the sign-out starts; otherwise no answer would be under
        // way to be dropped.
        QTRY_COMPARE(k.s.service.requestsTo("POST", route).size(), 1);
        // Waits for the sign-out to finish, so the answer released next meets a changed account.
        // Though that answer is a 200, the user must be told that the change was not saved.
        await(AccountOperations::of(*k.s.controller).signOut());
        *open = true;
        QTRY_COMPARE(k.s.messageBarText(),
                     QStringLiteral("That didn't work. Your change was not saved. Please try again."));
        QCOMPARE(k.s.find<QPlainTextEdit>(QStringLiteral("prepared-prompt"))->toPlainText(), QStringLiteral("Has a cat"));
        // The button works again, so the kept text can be sent once more.
        QTRY_VERIFY(k.s.find(QStringLiteral("prepared-prompt-accept"))->isEnabled());
    }

    // While a load runs, nothing can be decided; the sheet can still be closed.
    void lockedWhileLoading()
    {
        KnowledgeScene k;
        QVERIFY(k.open(k.account()));
        auto open = std::make_shared<bool>(false);
        // Holding the list's answer keeps the sheet in its loading state for as long as the checks
        // need.
        k.s.service.on("GET", sharedRoute, Reply::heldJson(200, mixed, open));
        QVERIFY(k.s.tap(QStringLiteral("open-shared-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-loading")));
        QVERIFY(!k.s.find(QStringLiteral("shared-add"))->isEnabled());
        QVERIFY(k.s.find(QStringLiteral("close-shared-memory"))->isEnabled());
        *open = true;
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-proposal-s1-apply")));
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-proposal-s1-apply"))->isEnabled());
        QVERIFY(!k.s.find(QStringLiteral("shared-loading")));
    }

    // Without an API token the sheet still opens, but shows a note in place of a list, keeps
    // adding locked and sends no request.
    void signedOut()
    {
        KnowledgeScene k;
        Workspace::Data data = k.account().data();
        // Only the token is taken away; the rest of the account's data stays as in the other
        // tests.
        data.apiToken.reset();
        QVERIFY(k.open(Workspace(std::move(data))));
        QVERIFY(k.s.tap(QStringLiteral("open-shared-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("close-shared-memory")));
        QTRY_VERIFY(k.s.find(QStringLiteral("shared-offline")));
        QCOMPARE(labelText(k.s, QStringLiteral("shared-offline")), QStringLiteral("Shared knowledge needs a server connection."));
        QVERIFY(!k.s.find(QStringLiteral("shared-loading")));
        QVERIFY(!k.s.find(QStringLiteral("shared-empty")));
        QVERIFY(!k.s.find(QStringLiteral("shared-add"))->isEnabled());
        // Checked last, when the sheet has already settled on its offline note.
        QVERIFY(k.s.service.requestsTo("GET", sharedRoute).isEmpty());
    }
};

HALVO_TEST(SharedKnowledgeTest)
#include "SharedKnowledgeTest.moc"
