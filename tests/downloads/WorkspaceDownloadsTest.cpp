/*
 * Checks how a workspace path turns into a local file name, how bytes are saved under that name in
 * the Halvo folder, and how a fetch from an agent service feeds that save. The name tables run
 * without touching the disk, the save tests write into a temporary Documents folder, and the
 * download tests add a fake HTTP service that answers and records requests. The temporary folder
 * is the one piece of shared state and is replaced for each data row, so no test depends on
 * another's files. The failure tests also look at what is left on disk, not just at the exception.
 */
#include "application/rules/WorkspaceRules.h"
#include "data/store/StoreException.h"
#include "design/WorkspaceDownloads.h"
#include "l10n/Language.h"
#include "planner/MissingAccessRows.h"
#include "support/AwaitTask.h"
#include "support/FakeAgentService.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace halvo;
using halvo::test::addMissingAccessRows;
using halvo::test::awaitFailure;
using halvo::test::FakeAgentService;
using halvo::test::awaitTask;
using Reply = FakeAgentService::Reply;

namespace {

// An unreadable file yields a marker instead of an empty array, so a missing file can't pass for
// an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// QVERIFY and QCOMPARE return from the function they stand in, so a failure here is recorded but
// the calling test carries on. They also require the function to return void.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// QtTest finds the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, which then runs once per row. Renaming one of the pair breaks the link.
class WorkspaceDownloadsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _documents;
    // Only builds the path. The folder doesn't exist until a save or the test itself creates it,
    // and some tests rely on its absence.
    QString halvoFolder() const { return _documents->filePath(QStringLiteral("Halvo")); }

private slots:
    // Runs before each data row, so every row starts without a Halvo folder. If the check fails,
    // QtTest skips the row's test body.
    void init()
    {
        _documents = std::make_unique<QTemporaryDir>();
        QVERIFY(_documents->isValid());
    }
    // Destroying the QTemporaryDir deletes the folder with all that was saved in it.
    void cleanup() { _documents.reset(); }

    // The name is cut by two limits, 180 characters and 255 UTF-8 bytes, both taken from the front
    // so the extension survives. Characters are code points here: the row with one emoji and 179
    // letters expects 181 QChars, because the emoji takes two.
    void downloadNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("folders joined") << "reports/2025/summary.pdf"
                                        << "reports-2025-summary.pdf";
        // Dot segments are dropped, not resolved: ".." doesn't cancel the "b" before it, so a, b
        // and c.txt all remain.
        QTest::newRow("dot segments dropped") << "a/./b/../c.txt"
                                              << "a-b-c.txt";
        QTest::newRow("climbing out dropped") << "../../x"
                                              << "x";
        QTest::newRow("absolute path") << "/etc/passwd"
                                       << "etc-passwd";
        // With no usable segment left, the name falls back to a fixed word rather than becoming
        // empty.
        QTest::newRow("slashes only") << "///"
                                      << "datei";
        QTest::newRow("empty") << ""
                               << "datei";
        // Segments are trimmed before the dot check; otherwise " . " would survive as a name of
        // its own.
        QTest::newRow("dots and blanks only") << " . / .. /  "
                                              << "datei";
        QTest::newRow("blanks around trimmed, inside kept") << "  my docs / Q1 report.txt  "
                                                            << "my docs-Q1 report.txt";
        // A backslash doesn't separate segments. The whole text is one segment, so its dots stay
        // and each backslash or quote becomes an underscore.
        QTest::newRow("backslash and quote") << R"(..\..\evil"name".txt)"
                                             << R"(.._.._evil_name_.txt)";
        // The literal is split because a hex escape takes as many hex digits as follow: "\x01b"
        // would be one character. The NUL is added as a QChar since it would end the C string.
        QTest::newRow("control characters") << QString::fromUtf8("a\x01"
                                                                 "b\x7f"
                                                                 "c")
                + QChar(0) + "d\te"
                                            << "a_b_c_d_e";
        QTest::newRow("line feed inside") << "x\ny.txt"
                                          << "x_y.txt";
        // 290 letters plus "/b.pdf" make 296 characters. The last 180 are 174 letters and
        // "-b.pdf", so the cut comes after the segments are joined.
        const QString longPath = QString(290, QLatin1Char('a')) + QStringLiteral("/b.pdf");
        QTest::newRow("overlong keeps its end")
            << longPath << (QString(290, QLatin1Char('a')) + QStringLiteral("-b.pdf")).right(180);
        QTest::newRow("180 kept whole") << QString(176, QLatin1Char('z')) + ".txt"
                                        << QString(176, QLatin1Char('z')) + ".txt";
        // 185 characters, the sixth outside the basic plane: the last 180
        // begin with it whole, not with half of it.
        QTest::newRow("cut keeps characters whole")
            << QString(5, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x93\x84") + QString(179, QLatin1Char('b'))
            << QString::fromUtf8("\xF0\x9F\x93\x84") + QString(179, QLatin1Char('b'));
        // The file system counts bytes: 100 CJK characters take 300 of them,
        // 130 "ä" take 260; the end is kept as far as 255 bytes allow.
        const QString cjk(100, QChar(0x6587));
        // 83 characters of three bytes plus four for ".txt" are 253 bytes; an 84th would make 256.
        // The 180 character limit plays no part, as the name has only 104.
        QTest::newRow("CJK cut to 255 bytes") << cjk + ".txt" << cjk.right(83) + ".txt";
        const QString umlauts(130, QChar(0xe4));
        // 126 times two bytes plus three for ".md" is exactly 255, so the limit itself is still
        // allowed.
        QTest::newRow("umlauts cut to 255 bytes") << umlauts + ".md" << umlauts.right(126) + ".md";
        // 63 four-byte characters and ".txt" are 256 bytes: the first goes whole.
        QString emoji;
        for (int i = 0; i < 63; ++i)
            emoji += QString::fromUtf8("\xF0\x9F\x93\x84");
        // Each of these characters is a surrogate pair, so mid(2) removes exactly one and leaves
        // 62 of them, 252 bytes with the extension.
        QTest::newRow("four-byte characters kept whole") << emoji + ".txt" << emoji.mid(2) + ".txt";
    }
    void downloadNames()
    {
        QFETCH(QString, path);
        QTEST(workspaceDownloadName(path), "name");
    }

    // What a download is saved as: never outside Documents/Halvo.
    void savedNamesOfWorkspacePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QString>("saved");
        QTest::newRow("folder") << "reports/2024" << true << "reports-2024.zip";
        // An empty path gets its own name when archived, unlike the empty path in downloadNames,
        // which ends in the general fallback.
        QTest::newRow("root") << "" << true << "workspace.zip";
        QTest::newRow("file") << "notes/week.md" << false << "notes-week.md";
        QTest::newRow("dots") << "../../etc/./passwd" << false << "etc-passwd";
        QTest::newRow("slashes only") << "///" << false << "datei";
        // The delete character and the backslash stand side by side and give two underscores:
        // replacements aren't merged.
        QTest::newRow("control characters and quotes")
            << QStringLiteral("a\u0001b\u007f\\c\"d.txt") << false << "a_b__c_d.txt";
        QTest::newRow("300 characters keep their end")
            << QString(296, QLatin1Char('x')) + QStringLiteral(".txt") << false
            << QString(176, QLatin1Char('x')) + QStringLiteral(".txt");
    }
    // Runs both naming steps in sequence: workspaceSaveName picks the name for a file or archive,
    // then workspaceDownloadName flattens and limits it.
    void savedNamesOfWorkspacePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, archive);
        QFETCH(QString, saved);
        QCOMPARE(workspaceDownloadName(workspaceSaveName(path, archive)), saved);
    }

    // Both source paths flatten to reports-a.txt, so the second save must replace the first. The
    // listing includes hidden files so that a leftover temporary file would show up.
    void savesIntoTheDownloadFolderAndReplaces()
    {
        const QString saved = awaitTask(
            saveWorkspaceDownload(_documents->path(), QStringLiteral("../reports/a.txt"), QByteArray("first")));
        QCOMPARE(saved, halvoFolder() + QStringLiteral("/reports-a.txt"));
        awaitTask(saveWorkspaceDownload(_documents->path(), QStringLiteral("reports/a.txt"), QByteArray("second")));
        QCOMPARE(readAll(saved), QByteArray("second"));
        QCOMPARE(QDir(halvoFolder()).entryList(QDir::Files | QDir::Hidden), QStringList { "reports-a.txt" });
    }

    void savesLongNamesAndKeepsTheUsersFiles_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("usersFile");
        QTest::newRow("plain") << "notes.txt" << "notes.txt" << "notes.txt.tmp";
        const QString cjk(100, QChar(0x6587));
        // The user's file name takes 251 bytes. The saved name takes 253, so appending ".tmp" to
        // it would pass 255.
        QTest::newRow("CJK") << cjk + ".txt" << cjk.right(83) + ".txt" << cjk.right(81) + ".txt.tmp";
        const QString umlauts(130, QChar(0xe4));
        // The saved name already fills all 255 bytes, leaving no room for a suffix. The user's
        // ".tmp" is a hidden file, which is why the listing asks for those too.
        QTest::newRow("umlauts") << umlauts + ".md" << umlauts.right(126) + ".md" << ".tmp";
    }
    void savesLongNamesAndKeepsTheUsersFiles()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, usersFile);
        // What the user keeps in the folder, under a name a careless
        // temporary file might take.
        QVERIFY(QDir().mkpath(halvoFolder()));
        writeAll(halvoFolder() + "/" + usersFile, "mine");
        const QString saved = awaitTask(saveWorkspaceDownload(_documents->path(), source, QByteArray("content")));
        QCOMPARE(saved, halvoFolder() + "/" + name);
        QCOMPARE(readAll(saved), QByteArray("content"));
        QCOMPARE(readAll(halvoFolder() + "/" + usersFile), QByteArray("mine"));
        // Exactly these two files may remain. Both lists are sorted the same way, so the
        // comparison doesn't depend on directory order.
        QStringList expected{name, usersFile};
        expected.sort();
        QStringList found = QDir(halvoFolder()).entryList(QDir::Files | QDir::Hidden);
        found.sort();
        QCOMPARE(found, expected);
    }

    void sizeLimit()
    {
        // The limit is inclusive: exactly this many bytes are saved, and one more is refused
        // before a file appears under the target name.
        QByteArray bytes(workspaceDownloadLimit, 'x');
        awaitTask(saveWorkspaceDownload(_documents->path(), QStringLiteral("big.bin"), bytes));
        QCOMPARE(QFileInfo(halvoFolder() + "/big.bin").size(), workspaceDownloadLimit);

        // The message is compared as English text, so the language is set before the failing save.
        // refusesSymbolicLinks compares German text without such a scope.
        const test::LanguageScope english("en");
        bytes.append('y');
        const auto tooLarge
            = awaitFailure<StoreException>(saveWorkspaceDownload(_documents->path(), QStringLiteral("bigger.bin"), bytes));
        QVERIFY(tooLarge);
        QCOMPARE(tooLarge->message(), QStringLiteral("File too large"));
        QVERIFY(!QFile::exists(halvoFolder() + "/bigger.bin"));
    }

    void refusesSymbolicLinks_data()
    {
        QTest::addColumn<bool>("linkFolder"); // else: link the file itself
        QTest::newRow("download folder is a link") << true;
        QTest::newRow("file is a link") << false;
    }
    void refusesSymbolicLinks()
    {
        QFETCH(bool, linkFolder);
        QTemporaryDir elsewhere;
        // The victim carries the name the download will get, so following either kind of link
        // would overwrite it.
        const QString victim = elsewhere.filePath(QStringLiteral("report.txt"));
        writeAll(victim, "precious");
        if (linkFolder) {
            QVERIFY(QFile::link(elsewhere.path(), halvoFolder()));
        } else {
            QVERIFY(QDir().mkpath(halvoFolder()));
            QVERIFY(QFile::link(victim, halvoFolder() + "/report.txt"));
        }
        const auto refused = awaitFailure<StoreException>(
            saveWorkspaceDownload(_documents->path(), QStringLiteral("report.txt"), QByteArray("overwritten")));
        QVERIFY(refused);
        QCOMPARE(refused->message(), QStringLiteral("Dateiname ungültig"));
        QCOMPARE(readAll(victim), QByteArray("precious"));
        // Catches a temporary file written through the linked folder, even when the victim's
        // content is unchanged.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "report.txt" });
    }

    void unwritableFolderFails()
    {
        // A plain file where the download folder belongs.
        writeAll(halvoFolder(), "not a folder");
        QVERIFY(awaitFailure<StoreException>(
            saveWorkspaceDownload(_documents->path(), QStringLiteral("a.txt"), QByteArray("x"))));
        QCOMPARE(readAll(halvoFolder()), QByteArray("not a folder"));
    }

    // QtTest turns plain literals into QString only, so the QByteArray and optional columns need
    // values of their exact type. An empty saveAs means the name is derived from the path.
    void downloadFetchesAndSaves_data()
    {
        QTest::addColumn<QString>("agentId");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("saveAs");
        QTest::addColumn<QString>("savedName");
        // Left unencoded in the URL, "&" would end the query value and "#" would start a fragment.
        QTest::newRow("file") << "a1" << QByteArray("/v1/agents/a1/files/download")
                              << "reports/Q1 + Q2 & more #1.pdf" << std::optional<QString>()
                              << "reports-Q1 + Q2 & more #1.pdf";
        // saveAs wins over the path, which would otherwise give projects-site.
        QTest::newRow("folder as archive")
            << "a1" << QByteArray("/v1/agents/a1/files/download") << "projects/site"
            << std::optional<QString>(QStringLiteral("site.zip")) << "site.zip";
        // Whatever the service named its agent goes as one encoded segment.
        QTest::newRow("agent id with space and slash")
            << "agent 1/x?y" << QByteArray("/v1/agents/agent%201%2Fx%3Fy/files/download") << "a.txt"
            << std::optional<QString>() << "a.txt";
    }
    void downloadFetchesAndSaves()
    {
        QFETCH(QString, agentId);
        QFETCH(QByteArray, rawPath);
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, saveAs);
        QFETCH(QString, savedName);
        FakeAgentService service;
        // The pattern leaves the agent id open; the exact encoded path is checked through rawPath
        // below. The body's length is passed explicitly because its NUL byte would otherwise end
        // it after "PDF".
        service.on("GET", "/v1/agents/.*/files/download",
            Reply::text(200, QByteArray("PDF\0bytes", 9), "application/octet-stream"));
        // Returns just the file name, whereas saveWorkspaceDownload returns the full path. The
        // documentsFolder callback directs the save into the temporary folder.
        const QString name = awaitTask(downloadWorkspaceFile(agentId, service.origin(), [] { return true; },
            path, QStringLiteral("tok"), agentRuntime(),
            { .saveAs = saveAs, .documentsFolder = [this] { return _documents->path(); } }));
        QCOMPARE(name, savedName);
        QCOMPARE(readAll(halvoFolder() + "/" + savedName), QByteArray("PDF\0bytes", 9));

        QCOMPARE(service.requests().size(), 1);
        const auto request = service.requests().constFirst();
        QCOMPARE(request.rawPath, rawPath);
        QCOMPARE(request.query.queryItemValue("path", QUrl::FullyDecoded), path);
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));
    }

    void leavingDuringTheFetchSavesNothing()
    {
        FakeAgentService service;
        // Shared by reference between the service's handler and the callback given to the
        // download, so it turns false only once the request has arrived.
        bool wanted = true;
        service.on("GET", "/v1/agents/a1/files/download", [&wanted](const FakeAgentService::Request &) {
            wanted = false; // the screen closes while the answer is on its way
            return Reply::text(200, "bytes", "application/octet-stream");
        });
        const auto failure = awaitFailure<AgentRuntimeException>(downloadWorkspaceFile(QStringLiteral("a1"),
            service.origin(), [&wanted] { return wanted; }, QStringLiteral("a.txt"), QStringLiteral("tok"), agentRuntime(),
            { .saveAs = {}, .documentsFolder = [this] { return _documents->path(); } }));
        // Leaving is reported as an empty exception, while a refusal by the service carries a
        // status. The single request below shows that the fetch did take place.
        QVERIFY(failure && failure->isEmpty());
        QVERIFY(!QFileInfo::exists(halvoFolder() + "/a.txt"));
        QCOMPARE(service.requests().size(), 1);
    }

    void missingAddressOrTokenFailsWithoutRequest_data() { addMissingAccessRows(); }
    // Fetching alone and downloading must both fail before any request. The last check covers the
    // folder itself, so not even an empty one is created.
    void missingAddressOrTokenFailsWithoutRequest()
    {
        QFETCH(bool, withAddress);
        QFETCH(std::optional<QString>, token);
        FakeAgentService service;
        const auto address = withAddress ? std::optional<QString>(service.origin()) : std::nullopt;
        const auto fetchFailure = awaitFailure<AgentRuntimeException>(
            fetchWorkspaceFile(QStringLiteral("a1"), address, QStringLiteral("a.txt"), token, agentRuntime()));
        QVERIFY(fetchFailure && fetchFailure->isEmpty());
        const auto downloadFailure = awaitFailure<AgentRuntimeException>(
            downloadWorkspaceFile(QStringLiteral("a1"), address, [] { return true; }, QStringLiteral("a.txt"), token, agentRuntime(),
                { .saveAs = {}, .documentsFolder = [this] { return _documents->path(); } }));
        QVERIFY(downloadFailure && downloadFailure->isEmpty());
        QVERIFY(service.requests().isEmpty());
        QVERIFY(!QFileInfo::exists(halvoFolder()));
    }

    void serviceRefusalSavesNothing()
    {
        FakeAgentService service;
        service.on("GET", "/v1/agents/a1/files/download", Reply::json(404, QByteArray(R"({"error":"missing"})")));
        const auto failure = awaitFailure<AgentRuntimeException>(downloadWorkspaceFile(QStringLiteral("a1"),
            service.origin(), [] { return true; }, QStringLiteral("a.txt"), QStringLiteral("tok"), agentRuntime(),
            { .saveAs = {}, .documentsFolder = [this] { return _documents->path(); } }));
        QVERIFY(failure);
        // The HTTP status must reach the caller through the exception, and the error body must not
        // be saved as the file's content.
        QCOMPARE(failure->status(), std::optional<int>(404));
        QVERIFY(!QFileInfo::exists(halvoFolder() + "/a.txt"));
    }
};

HALVO_TEST(WorkspaceDownloadsTest)
#include "WorkspaceDownloadsTest.moc"
