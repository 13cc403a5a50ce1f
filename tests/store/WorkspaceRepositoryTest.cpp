/*
 * Runs WorkspaceRepository on real files in a temporary folder, with a test credential store that
 * can refuse, hold back and count operations. A test usually writes a file, loads it, saves a
 * changed workspace, and then compares the bytes on disk with the entries in the store. The common
 * rule is that secrets live only in the store, the rest only in the file, and a failure on either
 * side must not lose what was there before. A second repository on the same path stands for the
 * next start, as it remembers nothing from the first.
 */
#include "data/store/StoreException.h"
#include "data/store/WorkspaceRepository.h"
#include "support/AwaitTask.h"
#include "support/ManualClock.h"
#include "support/TempAppFolder.h"
#include "support/TestRegistry.h"
#include "support/TestSecureStore.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Left without its closing brace so that document() can add members at the end.
const QByteArray storedDocument = R"({"version":1,"agents":[{"id":"a1","name":"Ada","role":"","instructions":"","avatar":"emma",)"
                                  R"("status":"active","unread":0,"memory":"","routine":""}],"messages":[],"tasks":[],"approvals":[],)"
                                  "\"appearance\":\"light\",\"profileName\":\"Ada\",\"agentServiceUrl\":\"https://svc.example\"";

// The extra text must begin with a comma, as in ,"apiToken":"old-token", because it follows the
// last member directly; the brace is added after it.
QByteArray document(const QByteArray &extra = {})
{
    return storedDocument + extra + "}";
}

// Goes through the full data, where an empty optional is a value of its own: passing std::nullopt
// gives a signed-out workspace.
Workspace withToken(const Workspace &workspace, const std::optional<QString> &token)
{
    Workspace::Data d = workspace.data();
    d.apiToken = token;
    return Workspace(d);
}

// The repository is built from the three members above it, so it has to stay last: members are
// constructed in the order of their declaration. Both helpers turn the event loop until the task
// ends and rethrow its exception, which is what the failure tests catch.
struct Fixture {
    TempAppFolder folder;
    std::shared_ptr<TestSecureStore> secrets = std::make_shared<TestSecureStore>();
    ManualClock clock;
    WorkspaceRepository repository{folder.workspaceFile(), secrets, clock};

    Workspace load() { return awaitTask(repository.load()); }
    void save(const Workspace &w) { awaitTask(repository.save(w)); }
};

} // namespace

class WorkspaceRepositoryTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesTheFolderAndFile()
    {
        Fixture f;
        // Building a repository does not touch the disk; the folder appears with the first load.
        QVERIFY(!QFileInfo::exists(f.folder.path()));
        const Workspace first = f.load();
        QVERIFY(first.agents().isEmpty());
        QVERIFY(!first.apiToken());
        QVERIFY(f.folder.exists(QStringLiteral("workspace.json")));
        QVERIFY(!f.folder.exists(QStringLiteral("workspace.json.tmp")));
        QCOMPARE(f.folder.read(QStringLiteral("workspace.json")), seedWorkspace().toJson());
        // The next start reads that file.
        Fixture again;
        // The second fixture lends its empty credential store, so what this load returns can only
        // come from the file.
        WorkspaceRepository reopened(f.folder.workspaceFile(), again.secrets);
        QCOMPARE(awaitTask(reopened.load()).toJson(), seedWorkspace().toJson());
    }

    void savedStateLoadsAgainWithItsToken()
    {
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json"), document());
        const Workspace loaded = f.load();
        Workspace::Changes changes;
        changes.apiToken = QStringLiteral("token-1");
        changes.language = QStringLiteral("en");
        const Workspace changed = loaded.copyWith(changes);
        f.save(changed);

        const QByteArray onDisk = f.folder.read(QStringLiteral("workspace.json"));
        // The token must be absent from the file and present in the store; checking one side alone
        // would miss a token kept in both places.
        QVERIFY(!onDisk.contains("token-1"));
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::optional<QString>(QStringLiteral("token-1")));

        WorkspaceRepository next(f.folder.workspaceFile(), f.secrets);
        const Workspace reloaded = awaitTask(next.load());
        QCOMPARE(reloaded.toJson(), changed.toJson());
        // toJson() leaves the secrets out, so equal documents say nothing about the token and it
        // needs its own comparison.
        QCOMPARE(reloaded.apiToken(), changed.apiToken());
        QCOMPARE(reloaded.language(), QStringLiteral("en"));
    }

    void legacySecretsMoveIntoTheCredentialStore()
    {
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json"), document(R"(,"apiToken":"old-token","accountKey":"old-key")"));
        const Workspace loaded = f.load();
        QCOMPARE(loaded.apiToken(), std::optional<QString>(QStringLiteral("old-token")));
        QCOMPARE(loaded.accountKey(), std::optional<QString>(QStringLiteral("old-key")));
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), loaded.apiToken());
        QCOMPARE(f.secrets->value(WorkspaceRepository::accountKeyEntry()), loaded.accountKey());
        const QByteArray rewritten = f.folder.read(QStringLiteral("workspace.json"));
        // The member name has to go too, not just its value: a leftover "apiToken" would make the
        // next load see a legacy file again.
        QVERIFY(!rewritten.contains("old-token") && !rewritten.contains("old-key") && !rewritten.contains("apiToken"));

        // Before and after the move the file loads to the same workspace.
        WorkspaceRepository next(f.folder.workspaceFile(), f.secrets);
        const Workspace again = awaitTask(next.load());
        QCOMPARE(again.apiToken(), loaded.apiToken());
        QCOMPARE(again.accountKey(), loaded.accountKey());
        QCOMPARE(again.toJson(), loaded.toJson());
    }

    void legacyTokenStaysInFileWhenTheStoreRefuses()
    {
        Fixture f;
        const QByteArray legacy = document(R"(,"apiToken":"old-token")");
        f.folder.write(QStringLiteral("workspace.json"), legacy);
        // With the store refusing, the file holds the only copy of the token, so the load has to
        // fail before it rewrites anything.
        f.secrets->failWrites = true;
        QVERIFY_THROWS_EXCEPTION(StoreException, f.load());
        QCOMPARE(f.folder.read(QStringLiteral("workspace.json")), legacy);
    }

    void unreadableFilesStayUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("formatError");
        const QByteArray valid = document();
        // The last 20 characters are the closing brace, the quote before it and all but the first
        // letter of the address, so the text stops inside a string, at "agentServiceUrl":"h.
        QTest::newRow("truncated") << valid.left(valid.size() - 20) << true;
        // The length is given because the first byte is a null: without it the array would end
        // there and this row would equal the empty one.
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9) << true;
        QTest::newRow("empty") << QByteArray() << true;
        QByteArray latin1 = valid;
        // The byte E9 is an accented letter in Latin-1, but in UTF-8 it opens a three-byte
        // sequence, and the quote after it cannot continue that. The name occurs twice in quotes
        // and both places are changed.
        latin1.replace("\"Ada\"", "\"Ad\xe9\"");
        QTest::newRow("not UTF-8") << latin1 << true;
        QByteArray v2 = valid;
        // Everything but the number stays valid, so the version alone is what gets the file
        // refused.
        v2.replace("\"version\":1", "\"version\":2");
        QTest::newRow("newer version") << v2 << true;
        QByteArray badAgent = valid;
        // This is still well-formed JSON; it fails only when the agent's fields are checked for
        // their types.
        badAgent.replace("\"unread\":0", "\"unread\":\"0\"");
        QTest::newRow("wrong type inside") << badAgent << true;
    }
    void unreadableFilesStayUntouched()
    {
        QFETCH(QByteArray, bytes);
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json"), bytes);
        // A known entry in the store shows whether a refused file leads to a cleanup there.
        // Setting it directly is not counted, so the count of changes below still starts at 0.
        f.secrets->set(WorkspaceRepository::tokenEntry(), QStringLiteral("kept"));
        // Only the format exception is caught: a StoreException here would escape and fail the
        // test, since the file could be read and it is its content that is wrong.
        try {
            f.load();
            QFAIL("the file was accepted");
        } catch (const WorkspaceFormatException &e) {
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(f.folder.read(QStringLiteral("workspace.json")), bytes);
        QVERIFY(!f.folder.exists(QStringLiteral("workspace.json.tmp")));
        // A file that cannot be understood must not be taken for a first start, which would clear
        // the token.
        QCOMPARE(f.secrets->changes(), 0);
    }

    void unreadableFileIsAnError()
    {
        Fixture f;
        // A folder where the file should be cannot be read as one.
        QVERIFY(QDir().mkpath(f.folder.filePath(QStringLiteral("workspace.json/inside"))));
        // Failing to read is reported with another type than failing to understand what was read.
        QVERIFY_THROWS_EXCEPTION(StoreException, f.load());
        QVERIFY(QFileInfo(f.folder.workspaceFile()).isDir());
    }

    void failedWriteKeepsThePreviousFile_data()
    {
        // The path of a folder to create in the way of the save. An empty value selects the second
        // half of the test, which sets up its own target.
        QTest::addColumn<QString>("blocker");
        // Tests run as root, so permissions cannot make a write fail; a folder
        // in the way does.
        QTest::newRow("temporary name taken by a folder") << "workspace.json.tmp/x";
        // No blocker is given, because here the obstacle is the target and not the temporary name.
        QTest::newRow("rename onto a non-empty folder") << "";
    }
    void failedWriteKeepsThePreviousFile()
    {
        QFETCH(QString, blocker);
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json"), document());
        const Workspace loaded = f.load();
        Workspace::Changes changes;
        changes.profileName = QStringLiteral("Changed");

        if (!blocker.isEmpty()) {
            // Creating "x" inside makes workspace.json.tmp a folder with content, so the temporary
            // file can be neither opened nor put in its place.
            QVERIFY(QDir().mkpath(f.folder.filePath(blocker)));
            QVERIFY_THROWS_EXCEPTION(StoreException, f.save(loaded.copyWith(changes)));
            // Equality with document() also shows that the load above left a file without legacy
            // secrets byte for byte as it was.
            QCOMPARE(f.folder.read(QStringLiteral("workspace.json")), document());
            QCOMPARE(awaitTask(WorkspaceRepository(f.folder.workspaceFile(), f.secrets).load()).profileName(), QStringLiteral("Ada"));
            return;
        }
        // Here the target itself is a non-empty folder: the rename fails and no
        // half-written file is left behind under either name.
        const QString target = f.folder.filePath(QStringLiteral("other/workspace.json"));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/content")));
        // This repository saves without having loaded, so the failure comes from the blocked
        // target alone.
        WorkspaceRepository blocked(target, f.secrets);
        try {
            awaitTask(blocked.save(loaded.copyWith(changes)));
            QFAIL("the save reported success");
        } catch (const StoreException &e) {
            // The message has to name the file, so that the user can tell what could not be saved.
            QVERIFY(e.message().contains(QStringLiteral("workspace.json")));
        }
        QVERIFY(QFileInfo(target + QStringLiteral("/content")).isDir());
        // The temporary file was written before the rename failed, so the repository has to remove
        // it itself.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".tmp")));
    }

    void staleTemporaryFileIsReplaced()
    {
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json.tmp"), "half a docu");
        f.folder.write(QStringLiteral("workspace.json"), document());
        // A save must write over the leftover and then rename it away; its half text must not
        // reach the real file.
        f.save(f.load());
        QVERIFY(!f.folder.exists(QStringLiteral("workspace.json.tmp")));
        QCOMPARE(f.load().profileName(), QStringLiteral("Ada"));
    }

    void bothSecretsAreAskedForAtOnce()
    {
        // The store answers from another process: neither the file nor the
        // other entry waits for an answer.
        Fixture f;
        f.secrets->set(WorkspaceRepository::tokenEntry(), QStringLiteral("token-1"));
        f.secrets->set(WorkspaceRepository::accountKeyEntry(), QStringLiteral("key-1"));
        f.folder.write(QStringLiteral("workspace.json"), document());
        f.secrets->holdReads = true;
        QCoro::Task<Workspace> loading = f.repository.load();
        // Were the second read to start only after the first was answered, the number of held
        // reads would stay at 1 and this wait would run out.
        QTRY_COMPARE(f.secrets->heldReads(), 2);
        f.secrets->releaseReads();
        const Workspace loaded = awaitTask(std::move(loading));
        QCOMPARE(loaded.apiToken(), std::optional<QString>(QStringLiteral("token-1")));
        QCOMPARE(loaded.accountKey(), std::optional<QString>(QStringLiteral("key-1")));
    }

    void lateStoreAnswerDoesNotUndoTheMoveOfLegacySecrets()
    {
        // The file's token is moved into the store only after the store's
        // (empty) answer came: signing out afterwards still removes it.
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json"), document(R"(,"apiToken":"old-token")"));
        f.secrets->holdReads = true;
        QCoro::Task<Workspace> loading = f.repository.load();
        QTRY_COMPARE(f.secrets->heldReads(), 2);
        f.secrets->releaseReads();
        const Workspace loaded = awaitTask(std::move(loading));
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::optional<QString>(QStringLiteral("old-token")));
        // Removing works only if the repository remembers that it has moved "old-token" into the
        // store. Had it kept the empty answer as the entry's state, it would see nothing to remove
        // and the token would survive the sign-out.
        f.save(withToken(loaded, std::nullopt));
        QVERIFY(!f.secrets->value(WorkspaceRepository::tokenEntry()));
    }

    void unchangedSecretsAreNotWrittenAgain()
    {
        Fixture f;
        f.secrets->set(WorkspaceRepository::tokenEntry(), QStringLiteral("token-1"));
        f.folder.write(QStringLiteral("workspace.json"), document());
        const Workspace loaded = f.load();
        QCOMPARE(loaded.apiToken(), std::optional<QString>(QStringLiteral("token-1")));
        // From here on only what the saves do is counted.
        f.secrets->resetCounts();

        Workspace::Changes changes;
        changes.profileName = QStringLiteral("Other");
        f.save(loaded);
        f.save(loaded.copyWith(changes));
        f.save(loaded);
        // Three saves, one with another profile name, leave the store alone, because the token
        // equals the one known from the load.
        QCOMPARE(f.secrets->changes(), 0);

        f.save(withToken(loaded, QStringLiteral("token-2")));
        QCOMPARE(f.secrets->writes, 1);
        f.save(withToken(loaded, QStringLiteral("token-2")));
        QCOMPARE(f.secrets->writes, 1);
        f.save(withToken(loaded, std::nullopt));
        QCOMPARE(f.secrets->removals, 1);
        QVERIFY(!f.secrets->value(WorkspaceRepository::tokenEntry()));
        f.save(withToken(loaded, std::nullopt));
        // The sum is one write for "token-2" and one removal; repeating either save added nothing,
        // so each save compares with what the last one left in the store.
        QCOMPARE(f.secrets->changes(), 2);
    }

    void failedCredentialReadIsNotAMissingToken()
    {
        Fixture f;
        f.secrets->set(WorkspaceRepository::tokenEntry(), QStringLiteral("stored-token"));
        f.folder.write(QStringLiteral("workspace.json"), document());
        // A store that cannot be read does not stop the workspace from opening; it opens without a
        // token.
        f.secrets->failReads = true;
        const Workspace loaded = f.load();
        QVERIFY(!loaded.apiToken());

        // Saving the token-less workspace must not wipe the entry it could not read.
        f.secrets->failReads = false;
        Workspace::Changes changes;
        changes.profileName = QStringLiteral("Edited");
        f.save(loaded.copyWith(changes));
        // After a failed read the entry's content is unknown, not empty, so a workspace without a
        // token is no reason to remove it.
        QCOMPARE(f.secrets->changes(), 0);
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::optional<QString>(QStringLiteral("stored-token")));
        QCOMPARE(f.load().profileName(), QStringLiteral("Edited"));
    }

    // The counterpart of the test above: a missing token leaves an unknown entry alone, but a
    // given token is written over it.
    void failedCredentialReadIsReplacedByANewToken()
    {
        Fixture f;
        f.secrets->set(WorkspaceRepository::tokenEntry(), QStringLiteral("stored-token"));
        f.folder.write(QStringLiteral("workspace.json"), document());
        f.secrets->failReads = true;
        const Workspace loaded = f.load();
        f.save(withToken(loaded, QStringLiteral("fresh-token")));
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::optional<QString>(QStringLiteral("fresh-token")));
        // From then on the entry is known: signing out removes it.
        f.save(withToken(loaded, std::nullopt));
        // The write made the content known again, so a missing token now counts as a sign-out.
        QVERIFY(!f.secrets->value(WorkspaceRepository::tokenEntry()));
    }

    void failedCredentialWriteLeavesTheFileAlone()
    {
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json"), document());
        const Workspace loaded = f.load();
        const QByteArray before = f.folder.read(QStringLiteral("workspace.json"));
        f.secrets->failWrites = true;
        Workspace::Changes changes;
        changes.profileName = QStringLiteral("Unsaved");
        // One change belongs in the file and one in the store. The store is written first, so its
        // refusal keeps the new name out of the file as well.
        changes.apiToken = QStringLiteral("token-1");
        QVERIFY_THROWS_EXCEPTION(StoreException, f.save(loaded.copyWith(changes)));
        QCOMPARE(f.folder.read(QStringLiteral("workspace.json")), before);
        // Once the store works again the same save goes through.
        f.secrets->failWrites = false;
        // The refused token must not be remembered as stored, or this save would skip writing it.
        f.save(loaded.copyWith(changes));
        QCOMPARE(f.secrets->value(WorkspaceRepository::tokenEntry()), std::optional<QString>(QStringLiteral("token-1")));
    }

    void firstStartClearsAStaleToken()
    {
        // A token left behind by a removed workspace must not come back with
        // the next start's fresh, signed-out workspace.
        Fixture f;
        f.secrets->set(WorkspaceRepository::tokenEntry(), QStringLiteral("left-over"));
        // The first load finds no file, creates the seed workspace and drops the entry.
        QVERIFY(!f.load().apiToken());
        QVERIFY(!f.secrets->value(WorkspaceRepository::tokenEntry()));
        // This load finds a file and would take a token from the store, so it would bring a merely
        // ignored entry back.
        QVERIFY(!f.load().apiToken());
    }

    void snapshotsHoldTheDocumentWithoutSecrets()
    {
        Fixture f;
        f.folder.write(QStringLiteral("workspace.json"), document());
        Workspace::Data d = f.load().data();
        // Both secrets are set, so the snapshot has something to leave out.
        d.apiToken = QStringLiteral("secret-token");
        d.accountKey = QStringLiteral("legacy-key");
        const Workspace workspace(d);
        f.secrets->resetCounts();

        awaitTask(f.repository.preserve(workspace));
        awaitTask(f.repository.preserve(workspace)); // same microsecond on the test clock
        const QDir snapshots(f.repository.snapshotsFolder());
        const QStringList names = snapshots.entryList(QDir::Files, QDir::Name);
        // The name is the time in microseconds. The second snapshot finds its name taken and moves
        // on by 1 instead of replacing the first.
        QCOMPARE(names, (QStringList{QStringLiteral("%1.json").arg(f.clock.nowMicros()), QStringLiteral("%1.json").arg(f.clock.nowMicros() + 1)}));
        for (const QString &name : names) {
            QFile file(snapshots.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(bytes, workspace.toJson());
            QVERIFY(!bytes.contains("secret-token") && !bytes.contains("legacy-key"));
        }
        // The key of an account without e-mail is recorded for its service;
        // the workspace's own entries are not touched.
        QCOMPARE(f.secrets->value(WorkspaceRepository::serviceAccountEntry(QUrl(QStringLiteral("https://svc.example")))),
                 std::optional<QString>(QStringLiteral("legacy-key")));
        // Preserving a workspace is not saving it, so its token does not reach the token entry.
        QVERIFY(!f.secrets->value(WorkspaceRepository::tokenEntry()));
    }

    // Same address and key as above, but with an e-mail: only an account without one depends on
    // its key being recorded.
    void snapshotOfAnAccountWithEmailRecordsNothing()
    {
        Fixture f;
        Workspace::Data d;
        d.agentServiceUrl = QStringLiteral("https://svc.example");
        d.accountKey = QStringLiteral("legacy-key");
        d.accountEmail = QStringLiteral("a@example.com");
        awaitTask(f.repository.preserve(Workspace(d)));
        QCOMPARE(f.secrets->changes(), 0);
    }

    void accountRecordsShareOneEntryPerService()
    {
        Fixture f;
        // The entry depends on scheme, host and port. The capital letters and the path are dropped
        // here, and the default port 443 is dropped below, so both addresses give the same entry;
        // http gives another.
        awaitTask(f.repository.rememberAccount(QUrl(QStringLiteral("https://Svc.Example/app")), QStringLiteral("k1")));
        const auto entry = WorkspaceRepository::serviceAccountEntry(QUrl(QStringLiteral("https://svc.example:443")));
        QCOMPARE(f.secrets->value(entry), std::optional<QString>(QStringLiteral("k1")));
        QVERIFY(WorkspaceRepository::serviceAccountEntry(QUrl(QStringLiteral("http://svc.example")))
                != entry);

        awaitTask(f.repository.forgetAccount(QUrl(QStringLiteral("https://svc.example"))));
        QVERIFY(!f.secrets->value(entry));
        // Forgetting a service without a record is fine.
        awaitTask(f.repository.forgetAccount(QUrl(QStringLiteral("http://127.0.0.1:8080"))));
        QVERIFY(f.secrets->keys().isEmpty());
    }

    void legacyAccountFileMovesIntoTheStore()
    {
        Fixture f;
        // Two usable keys and one value of the wrong type, which must not stop the other two from
        // being moved.
        f.folder.write(QStringLiteral("workspace.json.accounts"), "{\"https://a.example\":\"ka\",\"http://10.0.0.2:8080\":\"kb\",\"bad\":7}");
        // Any account operation moves the old file first. Forgetting without the move would leave
        // "ka" in the file, to come back with a later move.
        awaitTask(f.repository.forgetAccount(QUrl(QStringLiteral("https://a.example"))));
        QVERIFY(!f.folder.exists(QStringLiteral("workspace.json.accounts")));
        QVERIFY(!f.secrets->value(WorkspaceRepository::serviceAccountEntry(QUrl(QStringLiteral("https://a.example")))));
        // The other service's key was moved along, although nobody asked for it.
        QCOMPARE(f.secrets->value(WorkspaceRepository::serviceAccountEntry(QUrl(QStringLiteral("http://10.0.0.2:8080")))),
                 std::optional<QString>(QStringLiteral("kb")));
    }

    void damagedLegacyAccountFileFails()
    {
        Fixture f;
        // Valid JSON, but a list has no services to take keys from. The operation fails without
        // storing its own key, and the file stays for another attempt.
        f.folder.write(QStringLiteral("workspace.json.accounts"), "[\"not\", \"an object\"]");
        QVERIFY_THROWS_EXCEPTION(StoreException, awaitTask(f.repository.rememberAccount(QUrl(QStringLiteral("https://a.example")), QStringLiteral("k"))));
        QVERIFY(f.folder.exists(QStringLiteral("workspace.json.accounts")));
        QVERIFY(f.secrets->keys().isEmpty());

        // The file is only removed once its keys are stored.
        f.folder.write(QStringLiteral("workspace.json.accounts"), "{\"https://a.example\":\"ka\"}");
        f.secrets->failWrites = true;
        // The service asked for is not in the file, so it is the move that fails, and removing the
        // file now would lose "ka".
        QVERIFY_THROWS_EXCEPTION(StoreException, awaitTask(f.repository.forgetAccount(QUrl(QStringLiteral("https://b.example")))));
        QVERIFY(f.folder.exists(QStringLiteral("workspace.json.accounts")));
    }

    void onDeviceUsesTheAppFolder()
    {
        TempAppFolder folder;
        // No path is passed, so the match below shows that onDevice() finds the temporary folder
        // by itself; it has to be set up before this call.
        const auto repository = awaitTask(WorkspaceRepository::onDevice());
        QCOMPARE(repository->filePath(), folder.workspaceFile());
        QVERIFY(!QFileInfo::exists(folder.path()));
    }
};

HALVO_TEST(WorkspaceRepositoryTest)
#include "WorkspaceRepositoryTest.moc"
