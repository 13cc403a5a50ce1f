// The agents' workspaces of the demo (their files and tool calls are made in
// DemoSeed.cpp): listings, previews and downloads. Folders download as ZIP
// archives made with libzip.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QStringDecoder>
#include <QUrl>

#include <zip.h>

namespace halvo::demo {

namespace {

// The service sends at most this much of a file as its preview.
constexpr qsizetype contentLimit = 512 * 1024;
constexpr qsizetype listingLimit = 1000;

// The "path" of the query without slashes at either end: "/docs/" becomes "docs", and "/" becomes
// empty, which means the workspace's root. The handlers build their "<agent>/<path>" keys from it
// and rely on there being no doubled slash.
QString workspacePath(const Request &request)
{
    QString path = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A ZIP archive of the files, under their names.
QByteArray zipArchive(const QMap<QString, QByteArray> &files)
{
    zip_error_t error;
    zip_error_init(&error);
    // A source without data that grows in memory; the finished archive is written into it.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    // ZIP_TRUNCATE starts an empty archive whatever the source holds. On success the archive owns
    // the source; on failure it is still ours to free.
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    // The archive reads the bytes only when it closes, and writes itself into
    // `buffer`, which must outlive that.
    zip_source_keep(buffer);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // The last argument 0 leaves the bytes with the map: libzip neither copies nor frees them,
        // so `files` must stay unchanged until zip_close.
        zip_source_t *file = zip_source_buffer(archive, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        // A successful add hands `file` over to the archive, so it is freed here only on failure.
        // Discarding the archive then drops its hold on `buffer`, and the free after it drops the
        // one kept above.
        if (!file || zip_file_add(archive, it.key().toUtf8().constData(), file, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(file);
            zip_discard(archive);
            zip_source_free(buffer);
            return {};
        }
    }
    QByteArray bytes;
    if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
        // The size is found by going to the end and asking for the position; reading then needs
        // the way back to the start.
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(size);
            // A short read gives an empty result, which the caller takes as failure, and not half
            // an archive.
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

Reply DemoService::workspaceListing(const Request &request, Account &account, const QString &agentId)
{
    // Comes before the first look at the account's files, so that whatever it adds is part of the
    // answer.
    seedWorkspace(account, agentId);
    const QString folder = workspacePath(request);
    // The closing slash keeps neighbours out: "a-1/docs/" does not match "a-1/docs-old/x", and
    // "a-1/" does not match "a-10/x".
    const QString prefix = agentId + QLatin1Char('/') + (folder.isEmpty() ? QString() : folder + QLatin1Char('/'));
    QMap<QString, qint64> files;
    QSet<QString> folders;
    for (auto it = account.files.cbegin(); it != account.files.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        // Only the first level is listed. At the root, "a-1/docs/b/x.txt" leaves "docs/b/x.txt"
        // and counts as the folder "docs", while "a-1/readme.md" is a file. The set keeps a folder
        // with many files to one entry.
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            files.insert(rest, it.value().size());
        else
            folders.insert(rest.left(slash));
    }
    // Empty folders are there too, and listed as empty.
    bool known = folder.isEmpty();
    for (const QString &empty : std::as_const(account.emptyFolders)) {
        // True when the folder asked for is itself a recorded empty one; the next check instead
        // finds those below it. "a-1/docs/new" shows up as "docs" at the root.
        known = known || empty + QLatin1Char('/') == prefix;
        if (empty.startsWith(prefix))
            folders.insert(empty.mid(prefix.size()).section(QLatin1Char('/'), 0, 0));
    }
    // Folders have no record of their own unless they are empty, so a path with nothing below it
    // is unknown. That includes the path of a file. The root is always known.
    if (!known && files.isEmpty() && folders.isEmpty())
        return notFound(request);
    QStringList folderNames(folders.cbegin(), folders.cend());
    // The set has no order of its own. The files below follow the map's case-sensitive order
    // instead, so "Zoo.txt" comes before "apple.txt".
    folderNames.sort(Qt::CaseInsensitive);
    QJsonArray entries;
    for (const QString &name : folderNames)
        entries.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("kind"), QStringLiteral("directory")},
                                   {QStringLiteral("size"), 0}});
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("kind"), QStringLiteral("file")},
                                   {QStringLiteral("size"), it.value()}});
    if (folder.isEmpty()) {
        // This entry and the next are added to the root's listing only, not to the account's
        // files, and show kinds other than file and directory.
        entries.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("shared")},
                                   {QStringLiteral("kind"), QStringLiteral("link")},
                                   {QStringLiteral("size"), 0}});
        entries.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("agent.sock")},
                                   {QStringLiteral("kind"), QStringLiteral("socket")},
                                   {QStringLiteral("size"), 0}});
    }
    // A listing carries at most this many entries.
    const bool truncated = entries.size() > listingLimit;
    // Cut from the end, so the link and the socket go first, then files, and folders last.
    // `truncated` has to be worked out before this.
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
    // A file of exactly the limit is sent whole and not marked.
    const bool truncated = bytes.size() > contentLimit;
    const QByteArray shown = bytes.left(contentLimit);
    QJsonObject answer{{QStringLiteral("path"), path}, {QStringLiteral("truncated"), truncated}};
    const QString lower = path.toLower();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding happens when the result becomes a QString, so this must stand before hasError() is
    // asked. The decoder keeps an incomplete last character back without calling it an error, so a
    // text cut in the middle of a character by the limit still counts as text.
    const QString text = decoder.decode(shown);
    // Images are known by their name alone, in any case. Other endings, ".jpeg" among them, are
    // judged by their bytes below. A large image is cut at the limit like any other file.
    if (lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".webp"))
        || lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".gif"))) {
        answer.insert(QStringLiteral("encoding"), QStringLiteral("base64"));
        answer.insert(QStringLiteral("content"), QString::fromLatin1(shown.toBase64()));
    } else if (!decoder.hasError() && !shown.contains('\0')) {
        // A zero byte is valid UTF-8, which is why it is looked for separately above.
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
    // A file wins over a folder of the same path. The empty path is never a file: it packs the
    // whole workspace.
    if (file != account.files.cend() && !path.isEmpty())
        return Reply::text(200, *file, "application/octet-stream");
    // A folder: everything below it, named from inside the folder.
    const QString prefix = agentId + QLatin1Char('/') + (path.isEmpty() ? QString() : path + QLatin1Char('/'));
    QMap<QString, QByteArray> inside;
    for (auto it = account.files.cbegin(); it != account.files.cend(); ++it)
        if (it.key().startsWith(prefix))
            inside.insert(it.key().mid(prefix.size()), it.value());
    // Empty folders are not among the files, so asking for one ends here with 404 although the
    // listing shows it.
    if (inside.isEmpty())
        return notFound(request);
    const QByteArray archive = zipArchive(inside);
    // There is at least one file at this point, so an empty archive can only mean that packing
    // failed.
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
    // Without a run id every call of the agent is sent, in stored order. The lookup creates an
    // empty list for an agent that has none, so the answer is then an empty array and not a
    // refusal.
    for (const QJsonObject &call : std::as_const(account.toolCalls[agentId]))
        if (runId.isEmpty() || call.value(u"runId").toString() == runId)
            calls.append(call);
    return Reply::json(200, QJsonObject{{QStringLiteral("calls"), calls}});
}

} // namespace halvo::demo
