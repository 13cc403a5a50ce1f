// The demo's workspaces: every agent's folders and files, the content answers
// of the previews, folders packed as real ZIP archives, and the tool-call log.
#include "DemoOnClock.h"

#include "support/TestRegistry.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace halvo;
using namespace halvo::test;

namespace {

// The demo service and one signed-in demo session.
struct DemoWorkspace : DemoOnClock {
    // Initialisers run in declaration order after the base is constructed. The token has to come
    // first because the agent lookup below sends it through json().
    QString token = demoToken();
    QString agent =
        json(QStringLiteral("/v1/agents")).value(u"agents").toArray().first().toObject().value(u"id").toString();

    // Hides the base's send() and fills in the token and an empty body. It returns the raw bytes,
    // which the ZIP and PDF checks need, where json() parses the same kind of answer.
    std::pair<int, QByteArray> send(const QByteArray &method, const QString &path, const QUrlQuery &query = {})
    {
        const HttpAnswer answer = DemoOnClock::send(method, path, {}, token, query);
        return {answer.status, answer.body};
    }
    QJsonObject json(const QString &path, const QUrlQuery &query = {})
    {
        return DemoOnClock::send("GET", path, {}, token, query).json();
    }
    // `rest` has to begin with a slash, as it is appended straight after the agent's id.
    QString agentPath(const char *rest) const { return QStringLiteral("/v1/agents/") + agent + QLatin1String(rest); }
};

QUrlQuery pathQuery(const QString &path)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("path"), path);
    return query;
}

// Entry names of a ZIP archive, from its central directory.
QStringList zipNames(const QByteArray &zip)
{
    // The end record closes the archive, so the search runs from the back. Its fixed part is 22
    // bytes; checking that they fit makes the reads at offsets 10 and 16 below stay inside the
    // data.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return {};
    // ZIP numbers are little-endian: bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. The uchar cast
    // keeps bytes from 0x80 up from turning negative where char is signed.
    const auto u16 = [&zip](qsizetype at) { return quint16(uchar(zip[at])) | quint16(uchar(zip[at + 1])) << 8; };
    const auto u32 = [&zip, &u16](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    QStringList names;
    // Offset 16 of the end record holds where the central directory starts, and offset 10 holds
    // its number of entries.
    qsizetype at = u32(end + 16);
    // An entry has 46 fixed bytes before its name. The size check ends the loop early if the
    // directory is cut short, so the list may then hold fewer names than the count says.
    for (int i = 0; i < u16(end + 10) && at + 46 <= zip.size(); ++i) {
        const int nameLength = u16(at + 28);
        names << QString::fromUtf8(zip.mid(at + 46, nameLength));
        // The name is followed by an extra field and a comment of their own lengths. "report.pdf"
        // with neither moves on by 46 + 10 = 56 bytes.
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return names;
}

} // namespace

class DemoWorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    void listsFoldersFilesAndALink()
    {
        DemoWorkspace demo;
        // An empty path asks for the workspace's root.
        const QJsonArray root = demo.json(demo.agentPath("/files"), pathQuery({})).value(u"entries").toArray();
        QStringList shown;
        for (const QJsonValue &entry : root)
            shown << entry.toObject().value(u"kind").toString() + QLatin1Char(':') + entry.toObject().value(u"name").toString();
        // The order is compared as well: directories by name, then the file, the link and the
        // socket.
        QCOMPARE(shown, (QStringList{"directory:data", "directory:notes", "directory:pictures", "directory:reports",
                                     "file:README.md", "link:shared", "socket:agent.sock"}));
        const QJsonArray reports = demo.json(demo.agentPath("/files"), pathQuery("reports")).value(u"entries").toArray();
        QCOMPARE(reports.first().toObject().value(u"name").toString(), QStringLiteral("2024"));
        QCOMPARE(demo.send("GET", demo.agentPath("/files"), pathQuery("missing")).first, 404);
    }

    void contentForEachPreview()
    {
        DemoWorkspace demo;
        const QJsonObject markdown = demo.json(demo.agentPath("/files/content"), pathQuery("notes/week.md"));
        QCOMPARE(markdown.value(u"encoding").toString(), QStringLiteral("utf-8"));
        QVERIFY(markdown.value(u"content").toString().startsWith(QStringLiteral("## This week")));
        const QJsonObject longLine = demo.json(demo.agentPath("/files/content"), pathQuery("data/long-line.txt"));
        // Index 1 is the second line, so the file needs at least one line break before its long
        // line.
        QVERIFY(longLine.value(u"content").toString().split(QLatin1Char('\n')).at(1).size() > 12000);
        const QJsonObject picture = demo.json(demo.agentPath("/files/content"), pathQuery("pictures/study.webp"));
        QCOMPARE(picture.value(u"encoding").toString(), QStringLiteral("base64"));
        // The picture travels as base64 text inside the JSON. QImage works out the format from the
        // decoded bytes and gives a null image when no plug-in can read it.
        const QImage webp = QImage::fromData(QByteArray::fromBase64(picture.value(u"content").toString().toLatin1()));
        QVERIFY2(!webp.isNull(), "webp needs Qt's image format plug-ins");
        const QJsonObject binary = demo.json(demo.agentPath("/files/content"), pathQuery("data/archive.bin"));
        QCOMPARE(binary.value(u"encoding").toString(), QStringLiteral("binary"));
        // The key has to be present with a JSON null: a missing key would be undefined, for which
        // isNull() is false.
        QVERIFY(binary.value(u"content").isNull());
        const auto pdf = demo.send("GET", demo.agentPath("/files/download"), pathQuery("reports/report.pdf"));
        QCOMPARE(pdf.first, 200);
        QVERIFY(pdf.second.startsWith("%PDF-"));
    }

    void foldersComeAsZip()
    {
        DemoWorkspace demo;
        const auto reports = demo.send("GET", demo.agentPath("/files/download"), pathQuery("reports"));
        QCOMPARE(reports.first, 200);
        // Names are relative to the packed folder, without a leading "reports/", and folders have
        // no entries of their own. Packing the root below therefore gives "notes/week.md".
        QCOMPARE(zipNames(reports.second), (QStringList{"2024/numbers.csv", "2024/summary.md", "report.pdf"}));
        const auto root = demo.send("GET", demo.agentPath("/files/download"), pathQuery({}));
        QVERIFY(zipNames(root.second).contains(QStringLiteral("notes/week.md")));
    }

    void toolCallsOfEveryOutcome()
    {
        DemoWorkspace demo;
        const QJsonArray calls = demo.json(demo.agentPath("/tool-calls")).value(u"calls").toArray();
        QCOMPARE(calls.size(), 8);
        QUrlQuery run;
        run.addQueryItem(QStringLiteral("runId"), QStringLiteral("run-demo-2"));
        // The run filter narrows the agent's eight calls to the two of this run.
        QCOMPARE(demo.json(demo.agentPath("/tool-calls"), run).value(u"calls").toArray().size(), 2);
        // A reply of the history carries files, so that its chips open them.
        const QString conversation = demo.json(QStringLiteral("/v1/agents"))
                                         .value(u"agents").toArray().first().toObject()
                                         .value(u"conversationId").toString();
        const QByteArray history = demo.send("GET", QStringLiteral("/v1/conversations/") + conversation + QStringLiteral("/messages")).second;
        // Compares raw bytes, so it depends on compact JSON without spaces and on the order of the
        // two files.
        QVERIFY(history.contains("\"files\":[\"notes/week.md\",\"reports/report.pdf\"]"));
    }
};

HALVO_TEST(DemoWorkspaceTest)
#include "DemoWorkspaceTest.moc"
