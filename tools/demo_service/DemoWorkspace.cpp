// The agents' workspaces of the demo: a few folders with a Markdown file, a
// text file, pictures, a PDF and a file with one very long line, a link, and
// a log of tool calls with every kind of outcome. Folders download as ZIP
// archives made with libzip.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QStringDecoder>
#include <QUrl>

#include <zip.h>

// The pictures are resources of a static library: nothing else would pull them in.
static void loadDemoWorkspaceResources()
{
    Q_INIT_RESOURCE(DemoWorkspace);
}

namespace halvo::demo {

namespace {

// The service sends at most this much of a file as its preview.
constexpr qsizetype contentLimit = 512 * 1024;
constexpr qsizetype listingLimit = 1000;

QString workspacePath(const Request &request)
{
    QString path = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/demo-workspace/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A one-page PDF with a few lines of text, its cross-reference table counted out.
QByteArray demoPdf()
{
    const QByteArray text = "BT /F1 24 Tf 72 720 Td (Weekly report) Tj /F1 12 Tf 0 -36 Td "
                            "(Three notes summarised, two tasks done, one waiting for approval.) Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The files of every demo workspace, by path.
QMap<QString, QByteArray> demoFiles()
{
    QMap<QString, QByteArray> files;
    files.insert(QStringLiteral("README.md"),
                 "# Workspace\n\nWhat I keep for you: **notes**, *reports* and pictures.\n\n"
                 "- `notes/` — the week's notes\n- `reports/` — summaries and the PDF\n- `pictures/` — a robot and "
                 "a study\n\n> Open a file to preview it, or download a folder as ZIP.\n");
    files.insert(QStringLiteral("notes/week.md"),
                 "## This week\n\n1. Lunch with Sam on Friday\n2. Finish the parser fix\n3. Water the plants\n\n"
                 "| day | plan |\n|---|---|\n| Mon | notes |\n| Fri | lunch |\n");
    files.insert(QStringLiteral("notes/todo.txt"), "buy coffee\ncall the bank\n\tindent kept\nlast line");
    files.insert(QStringLiteral("reports/report.pdf"), demoPdf());
    files.insert(QStringLiteral("reports/2024/summary.md"),
                 "# Summary 2024\n\nTwelve reports, one per month. See `report.pdf` for the latest.\n");
    files.insert(QStringLiteral("reports/2024/numbers.csv"), "month,notes\n1,12\n2,9\n3,15\n");
    files.insert(QStringLiteral("pictures/robot.png"), resource(QStringLiteral("robot.png")));
    files.insert(QStringLiteral("pictures/study.webp"), resource(QStringLiteral("study.webp")));
    files.insert(QStringLiteral("data/long-line.txt"),
                 "The next line is long.\n" + QByteArray(15000, 'x') + "\nAnd this one is short again.\n");
    files.insert(QStringLiteral("data/archive.bin"), QByteArray("\x00\x01\x02\xff\xfe binary", 13));
    return files;
}

// The tool calls of every demo workspace: one of each outcome, newest last.
QJsonArray demoToolCalls(const QDateTime &now)
{
    const auto call = [&now](const char *name, QJsonObject input, QJsonObject result, int minutesAgo,
                             const char *runId) {
        return QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                           {QStringLiteral("input"), input},
                           {QStringLiteral("result"), result},
                           {QStringLiteral("runId"), QLatin1String(runId)},
                           {QStringLiteral("createdAt"), now.addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs)}};
    };
    const auto bash = [](const char *command) { return QJsonObject{{QStringLiteral("command"), QLatin1String(command)}}; };
    return {
        call("workspace.bash", bash("ls -la notes"),
             {{QStringLiteral("exitCode"), 0}, {QStringLiteral("stdout"), QStringLiteral("todo.txt\nweek.md\n")}}, 95,
             "run-demo-1"),
        call("workspace.bash", bash("grep -r TODO ."),
             {{QStringLiteral("exitCode"), 2}, {QStringLiteral("truncated"), true},
              {QStringLiteral("stdout"), QStringLiteral("./notes/todo.txt: TODO\n…")}},
             80, "run-demo-1"),
        call("workspace.bash", bash("python3 report.py"),
             {{QStringLiteral("error"), QStringLiteral("python3: command not found")}, {QStringLiteral("exitCode"), 127}},
             60, "run-demo-2"),
        call("workspace.bash", bash("sleep 600"), {{QStringLiteral("timedOut"), true}}, 45, "run-demo-2"),
        call("workspace.bash", bash("make -j64"), {{QStringLiteral("resourceLimit"), true}}, 30, "run-demo-3"),
        call("workspace.bash", bash("git clone https://example.com/big.git"), {{QStringLiteral("cancelled"), true}},
             20, "run-demo-3"),
        call("workspace.bash", bash("tar czf backup.tgz notes"), {{QStringLiteral("status"), QStringLiteral("pending")}},
             10, "run-demo-4"),
        call("web.search", {{QStringLiteral("query"), QStringLiteral("olive trees in pots")}},
             {{QStringLiteral("results"), 3}}, 5, "run-demo-4"),
    };
}

// A ZIP archive of the files, under their names.
QByteArray zipArchive(const QMap<QString, QByteArray> &files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    // The archive reads the bytes only when it closes, and writes itself into
    // `buffer`, which must outlive that.
    zip_source_keep(buffer);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        zip_source_t *file = zip_source_buffer(archive, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        if (!file || zip_file_add(archive, it.key().toUtf8().constData(), file, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(file);
            zip_discard(archive);
            zip_source_free(buffer);
            return {};
        }
    }
    QByteArray bytes;
    if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(size);
            if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    } else if (zip_get_error(archive)) {
        zip_discard(archive);
    }
    zip_source_free(buffer);
    return bytes;
}

} // namespace

void DemoService::addWorkspaceRoutes()
{
    routeAgent(QStringLiteral("GET"), QStringLiteral("/files"), &DemoService::workspaceListing);
    routeAgent(QStringLiteral("GET"), QStringLiteral("/files/content"), &DemoService::workspaceContent);
    // A file as it is, a folder as a ZIP archive.
    routeAgent(QStringLiteral("GET"), QStringLiteral("/files/download"),
                &DemoService::workspaceDownload);
    routeAgent(QStringLiteral("GET"), QStringLiteral("/tool-calls"), &DemoService::workspaceToolCalls);
}

void DemoService::seedWorkspace(Account &account, const QString &agentId)
{
    if (account.workspaceSeeded.contains(agentId))
        return;
    account.workspaceSeeded.insert(agentId);
    loadDemoWorkspaceResources();
    // Made once: every workspace shares the same bytes.
    static const QMap<QString, QByteArray> files = demoFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        account.files.insert(agentId + QLatin1Char('/') + it.key(), it.value());
    QList<QJsonObject> &log = account.toolCalls[agentId];
    QList<QJsonObject> calls;
    for (const QJsonValue &call : demoToolCalls(now()))
        calls << call.toObject();
    log = calls + log;
    // The history's replies, newest first, are the answers of the log's runs
    // (newest run first), and the newest names two files, so that its chips
    // open them.
    QStringList runs;
    for (const QJsonObject &call : std::as_const(calls))
        if (!runs.contains(call.value(u"runId").toString()))
            runs.prepend(call.value(u"runId").toString());
    for (Conversation &chat : _conversations) {
        if (chat.accountEmail.compare(account.email, Qt::CaseInsensitive) != 0 || chat.agentId != agentId)
            continue;
        bool named = false;
        for (auto message = chat.messages.rbegin(); message != chat.messages.rend() && !runs.isEmpty(); ++message) {
            if (message->value(u"role").toString() == QLatin1String("user") || message->value(u"fromUser").toBool()
                || message->contains(u"usage"))
                continue;
            if (!named)
                message->insert(QStringLiteral("files"),
                                QJsonArray{QStringLiteral("notes/week.md"), QStringLiteral("reports/report.pdf")});
            named = true;
            const QString runId = runs.takeFirst();
            const auto ofRun = std::count_if(calls.cbegin(), calls.cend(), [&runId](const QJsonObject &call) {
                return call.value(u"runId").toString() == runId;
            });
            message->insert(QStringLiteral("usage"), QJsonObject{{QStringLiteral("runId"), runId},
                                                                 {QStringLiteral("agentId"), agentId},
                                                                 {QStringLiteral("toolCalls"), qint64(ofRun)},
                                                                 {QStringLiteral("settled"), true},
                                                                 {QStringLiteral("model"), QStringLiteral("demo")},
                                                                 {QStringLiteral("inputTokens"), 420},
                                                                 {QStringLiteral("outputTokens"), 96},
                                                                 {QStringLiteral("inferenceMicros"), 2'400'000},
                                                                 {QStringLiteral("toolCents"), 1},
                                                                 {QStringLiteral("chargedCents"), 2}});
        }
    }
}

Reply DemoService::workspaceListing(const Request &request, Account &account, const QString &agentId)
{
    seedWorkspace(account, agentId);
    const QString folder = workspacePath(request);
    const QString prefix = agentId + QLatin1Char('/') + (folder.isEmpty() ? QString() : folder + QLatin1Char('/'));
    QMap<QString, qint64> files;
    QSet<QString> folders;
    for (auto it = account.files.cbegin(); it != account.files.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            files.insert(rest, it.value().size());
        else
            folders.insert(rest.left(slash));
    }
    // Empty folders are there too, and listed as empty.
    bool known = folder.isEmpty();
    for (const QString &empty : std::as_const(account.emptyFolders)) {
        known = known || empty + QLatin1Char('/') == prefix;
        if (empty.startsWith(prefix))
            folders.insert(empty.mid(prefix.size()).section(QLatin1Char('/'), 0, 0));
    }
    if (!known && files.isEmpty() && folders.isEmpty())
        return notFound(request);
    QStringList folderNames(folders.cbegin(), folders.cend());
    folderNames.sort(Qt::CaseInsensitive);
    QJsonArray entries;
    for (const QString &name : folderNames)
        entries.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("kind"), QStringLiteral("directory")},
                                   {QStringLiteral("size"), 0}});
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("kind"), QStringLiteral("file")},
                                   {QStringLiteral("size"), it.value()}});
    if (folder.isEmpty()) {
        entries.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("shared")},
                                   {QStringLiteral("kind"), QStringLiteral("link")},
                                   {QStringLiteral("size"), 0}});
        entries.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("agent.sock")},
                                   {QStringLiteral("kind"), QStringLiteral("socket")},
                                   {QStringLiteral("size"), 0}});
    }
    // A listing carries at most this many entries.
    const bool truncated = entries.size() > listingLimit;
    while (entries.size() > listingLimit)
        entries.removeLast();
    return Reply::json(200, QJsonObject{{QStringLiteral("entries"), entries}, {QStringLiteral("truncated"), truncated}});
}

Reply DemoService::workspaceContent(const Request &request, Account &account, const QString &agentId)
{
    seedWorkspace(account, agentId);
    const QString path = workspacePath(request);
    const auto file = account.files.constFind(agentId + QLatin1Char('/') + path);
    if (file == account.files.cend())
        return notFound(request);
    const QByteArray bytes = *file;
    const bool truncated = bytes.size() > contentLimit;
    const QByteArray shown = bytes.left(contentLimit);
    QJsonObject answer{{QStringLiteral("path"), path}, {QStringLiteral("truncated"), truncated}};
    const QString lower = path.toLower();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(shown);
    if (lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".webp"))
        || lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".gif"))) {
        answer.insert(QStringLiteral("encoding"), QStringLiteral("base64"));
        answer.insert(QStringLiteral("content"), QString::fromLatin1(shown.toBase64()));
    } else if (!decoder.hasError() && !shown.contains('\0')) {
        answer.insert(QStringLiteral("encoding"), QStringLiteral("utf-8"));
        answer.insert(QStringLiteral("content"), text);
    } else {
        answer.insert(QStringLiteral("encoding"), QStringLiteral("binary"));
        answer.insert(QStringLiteral("content"), QJsonValue::Null);
    }
    return Reply::json(200, answer);
}

Reply DemoService::workspaceDownload(const Request &request, Account &account, const QString &agentId)
{
    seedWorkspace(account, agentId);
    const QString path = workspacePath(request);
    const auto file = account.files.constFind(agentId + QLatin1Char('/') + path);
    if (file != account.files.cend() && !path.isEmpty())
        return Reply::text(200, *file, "application/octet-stream");
    // A folder: everything below it, named from inside the folder.
    const QString prefix = agentId + QLatin1Char('/') + (path.isEmpty() ? QString() : path + QLatin1Char('/'));
    QMap<QString, QByteArray> inside;
    for (auto it = account.files.cbegin(); it != account.files.cend(); ++it)
        if (it.key().startsWith(prefix))
            inside.insert(it.key().mid(prefix.size()), it.value());
    if (inside.isEmpty())
        return notFound(request);
    const QByteArray archive = zipArchive(inside);
    if (archive.isEmpty())
        return refusal(request, 500, QStringLiteral("Der Ordner ließ sich nicht packen."),
                       QStringLiteral("The folder could not be packed."));
    return Reply::text(200, archive, "application/zip");
}

Reply DemoService::workspaceToolCalls(const Request &request, Account &account, const QString &agentId)
{
    seedWorkspace(account, agentId);
    const QString runId = request.query.queryItemValue(QStringLiteral("runId"), QUrl::FullyDecoded);
    QJsonArray calls;
    for (const QJsonObject &call : std::as_const(account.toolCalls[agentId]))
        if (runId.isEmpty() || call.value(u"runId").toString() == runId)
            calls.append(call);
    return Reply::json(200, QJsonObject{{QStringLiteral("calls"), calls}});
}

} // namespace halvo::demo
