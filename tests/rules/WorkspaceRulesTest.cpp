// What the workspace browser decides from paths and answers: which viewer a
// path opens in, the long-line rule of the text preview, the status of a tool
// call, and listings read defensively.
#include "application/rules/WorkspaceRules.h"
#include "l10n/Language.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace halvo;

namespace {

// Text that is malformed or not a map gives an empty object instead of an error, so a typing
// mistake in a test's JSON shows only in the checks that follow.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class WorkspaceRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt calls init before each test function and each data row. It is needed because
    // executionStatus ends in German, and the next row starts with the English text.
    void init() { applyAppLocale(QLocale(QStringLiteral("en"))); }

    void viewerByFileName_data()
    {
        // Each row gives one path and the expected reply of all three questions, so a path that
        // two viewers claim would fail too.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("markdown");
        // Upper and lower case make no difference, as the rows for .JPEG and .Markdown show for
        // the other kinds.
        QTest::newRow(".PDF") << "reports/Q3.PDF" << true << false << false;
        // Only the last ending counts: this is a text file whose name happens to contain .pdf.
        QTest::newRow(".pdf.txt") << "notes.pdf.txt" << false << false << false;
        QTest::newRow(".JPEG") << "pictures/Sun.JPEG" << false << true << false;
        QTest::newRow(".webp") << "study.webp" << false << true << false;
        QTest::newRow(".gif") << "a.gif" << false << true << false;
        // The ending has to close the whole path. A folder called p.png does not make the file
        // inside it a picture.
        QTest::newRow("png in the middle") << "p.png/readme" << false << false << false;
        QTest::newRow(".Markdown") << "README.Markdown" << false << false << true;
        QTest::newRow(".md") << "notes/week.md" << false << false << true;
        QTest::newRow(".md.txt") << "week.md.txt" << false << false << false;
        QTest::newRow(".txt") << "todo.txt" << false << false << false;
    }
    void viewerByFileName()
    {
        QFETCH(QString, path);
        QFETCH(bool, pdf);
        QFETCH(bool, picture);
        QFETCH(bool, markdown);
        QCOMPARE(isPdfPath(path), pdf);
        QCOMPARE(isImagePath(path), picture);
        QCOMPARE(isMarkdownPath(path), markdown);
    }

    void longLinesAreCut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        // The limit is counted in QChar units, which are UTF-16 units and not visible characters.
        const QString limit(12000, QLatin1Char('a'));
        QTest::newRow("12,000 whole") << limit << limit;
        // The first 12,000 units stay and a space and an ellipsis are added, so the line shown is
        // 12,002 units long. The limit applies to the kept text, not to the result.
        QTest::newRow("12,001 cut") << limit + QLatin1Char('b') << limit + QStringLiteral(" …");
        // A pair across the limit goes whole rather than half.
        const QString emoji = QStringLiteral("\U0001F600");
        // The emoji takes units 12,000 and 12,001, so a plain cut after 12,000 would leave half of
        // it, which is not valid text. The cut moves back to 11,999.
        QTest::newRow("pair at the limit") << QString(11999, QLatin1Char('a')) + emoji + QLatin1Char('c')
                                           << QString(11999, QLatin1Char('a')) + QStringLiteral(" …");
        QTest::newRow("empty") << QString() << QString();
    }
    void longLinesAreCut()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(previewLine(line), shown);
    }

    void executionStatus_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // An error text from the call is shown as it came, so it reads the same in both languages.
        QTest::newRow("error wins over exit code")
            << QByteArray(R"({"result": {"error": "boom", "exitCode": 1}})") << "boom" << "boom";
        // The order of the checks matters when several flags are set: cancelled is asked before
        // the time limit.
        QTest::newRow("cancelled") << QByteArray(R"({"result": {"cancelled": true, "timedOut": true}})")
                                   << "Cancelled" << "Abgebrochen";
        QTest::newRow("resource limit") << QByteArray(R"({"result": {"resourceLimit": true}})")
                                        << "Resource limit reached" << "Ressourcenlimit erreicht";
        // The time limit is asked before the exit code, otherwise this call would read as a
        // success with code 0.
        QTest::newRow("time limit") << QByteArray(R"({"result": {"timedOut": true, "exitCode": 0}})")
                                    << "Time limit reached" << "Zeitlimit erreicht";
        // Truncation does not replace the status; it is appended after it.
        QTest::newRow("exit code, truncated") << QByteArray(R"({"result": {"exitCode": 2, "truncated": true}})")
                                              << "Exit code 2 · output truncated" << "Exit-Code 2 · Ausgabe gekürzt";
        QTest::newRow("exit code 0") << QByteArray(R"({"result": {"exitCode": 0}})") << "Exit code 0" << "Exit-Code 0";
        // A double this large has no value as an integer, and converting it in C++ would be
        // undefined. The code is treated as missing, so the pending status decides.
        QTest::newRow("exit code beyond 64 bits")
            << QByteArray(R"({"result": {"exitCode": -1e300, "status": "pending"}})") << "Execution not confirmed yet"
            << "Ausführung noch nicht bestätigt";
        QTest::newRow("pending") << QByteArray(R"({"result": {"status": "pending"}})")
                                 << "Execution not confirmed yet" << "Ausführung noch nicht bestätigt";
        QTest::newRow("started") << QByteArray(R"({"result": {"status": "started"}})")
                                 << "Execution not confirmed yet" << "Ausführung noch nicht bestätigt";
        // A result that is a list is read as no result, and the last, most general text remains.
        QTest::newRow("no result map") << QByteArray(R"({"result": [1]})") << "Result logged"
                                       << "Ergebnis protokolliert";
    }
    void executionStatus()
    {
        QFETCH(QByteArray, call);
        QFETCH(QString, english);
        QFETCH(QString, german);
        const QJsonObject answer{{QStringLiteral("calls"), QJsonArray{QJsonDocument::fromJson(call).object()}}};
        const QList<WorkspaceExecution> calls = WorkspaceExecution::listFromJson(answer);
        QCOMPARE(calls.size(), 1);
        // status() gives back something callable, and the second pair of parentheses produces the
        // text in the language of that moment.
        QCOMPARE(calls.first().status()(), english);
        applyAppLocale(QLocale(QStringLiteral("de")));
        // The calls are not read again after the switch, which shows that no text was fixed while
        // reading.
        QCOMPARE(calls.first().status()(), german);
    }

    void executionTitleAndOutput()
    {
        // The third item is a plain text and is dropped, so two of the three remain.
        const QList<WorkspaceExecution> calls = WorkspaceExecution::listFromJson(json(R"({"calls": [
            {"name": "workspace.bash", "input": {"command": "ls -la"}, "result": {"stdout": "a\nb"}},
            {"name": "web.search", "input": {"query": "olives"}, "result": {"results": 3, "ok": true}},
            "not a call"]})"));
        QCOMPARE(calls.size(), 2);
        // A shell call is titled by its command and its output is the plain stdout; another tool
        // is titled by its name.
        QCOMPARE(calls[0].title(), QStringLiteral("ls -la"));
        QCOMPARE(calls[0].output(), QStringLiteral("a\nb"));
        QCOMPARE(calls[1].title(), QStringLiteral("web.search"));
        // Without a command of its own the call shows its input as compact JSON.
        QCOMPARE(calls[1].command(), QStringLiteral(R"({"query":"olives"})"));
        // Other results are shown as JSON indented by two spaces. "ok" comes before "results",
        // though it was sent after it, because QJsonObject keeps its keys sorted.
        QCOMPARE(calls[1].output(), QStringLiteral("{\n  \"ok\": true,\n  \"results\": 3\n}"));
    }

    void listingIsReadDefensively()
    {
        // Seven items come in and five stay: the map without a name and the number 5 are dropped.
        // An unknown kind such as "socket" is no reason to drop an entry.
        const WorkspaceListing listing = WorkspaceListing::fromJson(json(R"({"truncated": true, "entries": [
            {"name": "reports", "kind": "directory"},
            {"name": "a.txt", "kind": "file", "size": 12345},
            {"name": "huge", "kind": "file", "size": 1e300},
            {"name": "latest", "kind": "link"},
            {"name": "odd", "kind": "socket", "size": 7},
            {"kind": "file", "size": 1}, 5]})"));
        QVERIFY(listing.truncated);
        QCOMPARE(listing.entries.size(), 5);
        QCOMPARE(listing.entries[0].kind, WorkspaceEntry::Kind::directory);
        // Sizes are kept as text, which leaves room for 1e300, a number no integer type could
        // hold.
        QCOMPARE(listing.entries[1].size, QStringLiteral("12345"));
        QCOMPARE(listing.entries[2].size, QStringLiteral("1e+300"));
        QCOMPARE(listing.entries[3].kind, WorkspaceEntry::Kind::link);
        QCOMPARE(listing.entries[4].kind, WorkspaceEntry::Kind::other);
        // A text in place of the list gives an empty listing and no failure.
        QVERIFY(WorkspaceListing::fromJson(json(R"({"entries": "none"})")).entries.isEmpty());
    }

    void folders()
    {
        // The empty path is the top folder. A child of it gets no leading slash, so paths stay
        // relative.
        QCOMPARE(workspaceChildPath(QString(), QStringLiteral("reports")), QStringLiteral("reports"));
        QCOMPARE(workspaceChildPath(QStringLiteral("reports"), QStringLiteral("2024")), QStringLiteral("reports/2024"));
        QCOMPARE(workspaceParentFolder(QStringLiteral("reports/2024")), QStringLiteral("reports"));
        QCOMPARE(workspaceParentFolder(QStringLiteral("reports")), QString());
        // The parent of the top folder is the top folder itself, so going up repeatedly ends
        // there.
        QCOMPARE(workspaceParentFolder(QString()), QString());
    }

};

HALVO_TEST(WorkspaceRulesTest)
#include "WorkspaceRulesTest.moc"
