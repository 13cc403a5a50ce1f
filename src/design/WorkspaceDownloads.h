#pragma once
#include "data/runtime/AgentRuntime.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace halvo {

class WorkspaceController;

// The most we fetch or save of one workspace file: the service client's
// download limit.
inline constexpr qint64 workspaceDownloadLimit = AgentRuntime::maxDownloadBytes;

// The content of the file at `path` in the agent's workspace (a folder comes
// as a ZIP archive). Fails with the empty AgentRuntimeException, before any
// request, without an address or a token.
QCoro::Task<QByteArray> fetchWorkspaceFile(QString agentId, std::optional<QString> serviceAddress, QString path,
    std::optional<QString> token, const AgentRuntime &runtime);

// What a page fetches a workspace file with: the service address and token
// of the workspace when it asked, and whether the answer is still wanted when
// it arrives (the page is still shown, for the same address and token).
struct WorkspaceFileAccount {
    std::optional<QString> address;
    std::optional<QString> token;
    std::function<bool()> stillWanted;
};
WorkspaceFileAccount workspaceFileAccount(QWidget *page, QPointer<WorkspaceController> controller);

struct WorkspaceDownloadOptions {
    // The name to save under instead of the workspace path (a folder's
    // archive is saved as its name plus ".zip").
    std::optional<QString> saveAs;
    // Where the "Halvo" download folder goes; the user's documents folder
    // when not set.
    std::function<QString()> documentsFolder;
};

// Fetches the file and saves it into the download folder; answers the name it
// was saved under. When `stillWanted` answers false once the bytes are here,
// nothing is saved and this fails with the empty AgentRuntimeException.
QCoro::Task<QString> downloadWorkspaceFile(QString agentId, std::optional<QString> serviceAddress,
    std::function<bool()> stillWanted, QString path, std::optional<QString> token, const AgentRuntime &runtime,
    WorkspaceDownloadOptions options = {});

// Saves the bytes as documentsFolder/Halvo/<workspaceDownloadName(nameSource)>,
// the name cut to what the folder's file system takes, replacing a file of
// that name (and nothing else), and answers the saved file's path. Throws
// StoreException for too many bytes, for a name or folder that would lead
// anywhere else (including through a symbolic link), and for any failed
// step of the write.
QCoro::Task<QString> saveWorkspaceDownload(QString documentsFolder, QString nameSource, QByteArray bytes);

// A safe local file name for a workspace path: its segments, cleaned of
// blanks, ".", "..", control characters, backslashes and double quotes,
// joined with "-"; "datei" when nothing is left; at most 180 characters and
// `maxBytes` bytes of UTF-8, keeping the end (and so the extension) and
// never half a character.
inline constexpr qsizetype longestDownloadNameBytes = 255;
QString workspaceDownloadName(const QString &path, qsizetype maxBytes = longestDownloadNameBytes);

} // namespace halvo
