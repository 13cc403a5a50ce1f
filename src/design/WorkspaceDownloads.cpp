/*
 * Brings a file from an agent's workspace onto the local disk. downloadWorkspaceFile awaits the
 * fetch, asks stillWanted whether the page still waits for the answer, and then hands the bytes to
 * saveWorkspaceDownload, which flattens the workspace path into a single file name and writes it
 * inside the "Halvo" folder. A page gets the address, the token and the stillWanted check from
 * workspaceFileAccount, all taken from the workspace as it was when it asked. Problems surface as
 * exceptions, so a returned name means the write went through.
 */
#include "design/WorkspaceDownloads.h"

#include "application/WorkspaceController.h"
#include "application/clients/WorkspaceFileClient.h"
#include "data/store/AtomicFile.h"
#include "data/store/StoreException.h"
#include "l10n/Language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <unistd.h>

namespace halvo {

namespace {

// Works together with the byte limit, whichever is reached first: 180 ASCII letters take 180
// bytes, but with 255 bytes allowed, characters of three bytes stop at 85.
constexpr qsizetype maxNameLength = 180; // in characters (code points)

// Replaces one for one, so the length stays the same. Slashes need no case here because the caller
// has already split the path at them.
QString cleanSegment(const QString &segment)
{
    QString clean = segment;
    for (QChar &c : clean) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'\\' || u == u'"')
            c = u'_';
    }
    return clean;
}

// The end of the text: at most `count` code points that take at most
// `bytes` bytes in UTF-8 (the file system's measure of a name), so a cut never
// splits a character.
QString lastCodePoints(const QString &text, qsizetype count, qsizetype bytes)
{
    qsizetype start = text.size();
    qsizetype used = 0;
    for (qsizetype taken = 0; taken < count && start > 0; ++taken) {
        qsizetype from = start - 1;
        if (from > 0 && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate())
            --from;
        const char16_t unit = text.at(from).unicode();
        // The UTF-8 length of this character: "a" takes 1 byte, "ü" 2, "€" 3 and a surrogate pair
        // 4. With 5 bytes allowed, "a€ü" keeps "€ü" (2 + 3) and drops the "a".
        const qsizetype size = start - from == 2 ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (used + size > bytes)
            break;
        used += size;
        start = from;
    }
    return text.mid(start);
}

// The longest file name the download folder takes, in bytes.
qsizetype longestNameBytes(const QString &folder)
{
    // pathconf answers -1 when it fails or the file system states no limit; the default of 255
    // then applies. The folder must exist for a useful answer, so this is called after makeFolder.
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? std::min<qsizetype>(limit, longestDownloadNameBytes) : longestDownloadNameBytes;
}

[[noreturn]] void nameInvalid()
{
    throw StoreException(tx("File name invalid", "Dateiname ungültig"));
}

QString userDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

// Dot segments are dropped, not resolved: "/docs/../my plan/report.pdf" becomes "docs-my
// plan-report.pdf". Since the parts are joined with "-", the result holds no slash and cannot name
// a subfolder.
QString workspaceDownloadName(const QString &path, qsizetype maxBytes)
{
    QStringList kept;
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        const QString trimmed = segment.trimmed();
        if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
            continue;
        kept << cleanSegment(trimmed);
    }
    const QString name = kept.join(QLatin1Char('-'));
    if (name.isEmpty())
        return QStringLiteral("datei");
    return lastCodePoints(name, maxNameLength, maxBytes);
}

WorkspaceFileAccount workspaceFileAccount(QWidget *page, QPointer<WorkspaceController> controller)
{
    // Without a controller or a workspace both values stay empty, and fetchWorkspaceFile then
    // fails on the missing token.
    const std::optional<Workspace> start = controller ? controller->value() : std::nullopt;
    WorkspaceFileAccount account{start ? start->agentServiceUrl() : std::nullopt,
                                 start ? start->apiToken() : std::nullopt, {}};
    QPointer<QWidget> shown(page);
    // Captures copies and QPointers, so the check may run after the page or controller is gone and
    // then answers false. A changed token or address means another account or service, whose user
    // must not receive this file.
    account.stillWanted = [shown, controller, address = account.address, token = account.token] {
        if (!shown || !shown->isVisible() || !controller || !controller->value())
            return false;
        const Workspace &now = *controller->value();
        return now.apiToken() == token && now.agentServiceUrl() == address;
    };
    return account;
}

// The runtime is held by reference across the await and must outlive the task; the other arguments
// are by value, so the coroutine owns them.
QCoro::Task<QByteArray> fetchWorkspaceFile(QString agentId, std::optional<QString> serviceAddress, QString path,
    std::optional<QString> token, const AgentRuntime &runtime)
{
    if (!token || token->isEmpty())
        throw AgentRuntimeException();
    co_return co_await WorkspaceFileClient::download(
        runtime, AgentRuntime::readableOrigin(serviceAddress), *token, std::move(agentId), std::move(path));
}

QCoro::Task<QString> downloadWorkspaceFile(QString agentId, std::optional<QString> serviceAddress,
    std::function<bool()> stillWanted, QString path, std::optional<QString> token, const AgentRuntime &runtime,
    WorkspaceDownloadOptions options)
{
    QByteArray bytes = co_await fetchWorkspaceFile(agentId, serviceAddress, path, token, runtime);
    const QString documents = options.documentsFolder ? options.documentsFolder() : userDocumentsFolder();
    // The screen that asked may have gone while the bytes came in.
    if (stillWanted && !stillWanted())
        throw AgentRuntimeException();
    const QString nameSource = options.saveAs.value_or(path);
    const QString saved = co_await saveWorkspaceDownload(documents, nameSource, std::move(bytes));
    co_return QFileInfo(saved).fileName();
}

QCoro::Task<QString> saveWorkspaceDownload(QString documentsFolder, QString nameSource, QByteArray bytes)
{
    // Checked before anything touches the disk, so a refused file leaves no new folder behind.
    // Exactly the limit is still accepted.
    if (bytes.size() > workspaceDownloadLimit)
        throw StoreException(tx("File too large", "Datei zu groß"));
    // Without a documents folder the target would land at the root.
    if (documentsFolder.isEmpty())
        nameInvalid();

    const QString folder = QDir(documentsFolder).absoluteFilePath(QStringLiteral("Halvo"));
    // A symbolic link in place of our folder or the file could point anywhere.
    if (QFileInfo(folder).isSymLink())
        nameInvalid();
    makeFolder(folder);

    const QString file = folder + QLatin1Char('/') + workspaceDownloadName(nameSource, longestNameBytes(folder));
    const QFileInfo info(file);
    // A second guard behind the name cleaning: the file's parent must be the download folder
    // itself, compared after both paths are normalised.
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        nameInvalid();
    if (info.isSymLink())
        nameInvalid();

    writeFileAtomicallyAmongOthers(file, bytes);
    co_return file;
}

} // namespace halvo
