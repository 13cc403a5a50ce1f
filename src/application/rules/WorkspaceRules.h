#pragma once
#include "data/runtime/JsonListAnswer.h"
#include "l10n/Text.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QDateTime;

namespace halvo {

// What the workspace browser and the file previews decide from paths and from
// the service's answers, apart from any view.

// Pictures we preview ourselves: .png, .jpg, .jpeg, .gif, .webp, any case.
bool isImagePath(const QString &path);
// .pdf in any case; such a file opens in the PDF viewer.
bool isPdfPath(const QString &path);
// .md or .markdown in any case.
bool isMarkdownPath(const QString &path);

// The last "/"-segment of a workspace path.
QString workspaceFileName(const QString &path);
// `name` inside `folder` ("" is the root).
QString workspaceChildPath(const QString &folder, const QString &name);
// The folder above `folder`; the root stays the root.
QString workspaceParentFolder(const QString &folder);
// The name a download is saved under: a folder's archive is its path (or
// "workspace" for the root) plus ".zip", a file its path.
QString workspaceSaveName(const QString &path, bool archive);

// A preview never hands a line longer than this to the text layout.
inline constexpr qsizetype previewLineLimit = 12000;
// `line` as the text preview shows it: whole up to the limit, else its first
// 12,000 units (a character is kept or dropped whole) and " …".
QString previewLine(const QString &line);

// One entry of a folder listing. Entries without a text name are left out.
struct WorkspaceEntry {
    enum class Kind { directory, file, link, other };
    QString name;
    Kind kind = Kind::other;
    // The size as the service sent it, without grouping or units.
    QString size;
};

struct WorkspaceListing {
    QList<WorkspaceEntry> entries;
    // The service left entries out (it sends the first 1,000).
    bool truncated = false;
    static WorkspaceListing fromJson(const QJsonObject &answer);
};

// One tool call of the executions log, kept as the service sent it: a log
// of thousands of calls decodes only those whose rows are shown.
struct WorkspaceExecution {
    JsonBytes call;

    // The "calls" that are maps, in order.
    static QList<WorkspaceExecution> listFrom(const JsonListAnswer &answer);
    static QList<WorkspaceExecution> listFromJson(const QJsonObject &answer);
    // The shell command, or the input as compact JSON.
    QString command() const;
    // The command for a shell command, the tool's name for any other tool.
    QString title() const;
    Text status() const;
    // "HH:mm" of the call in local time; none when the time does not parse.
    std::optional<QString> time() const;
    // The output: "stdout" when it is a text, else the result as indented JSON.
    QString output() const;
};

} // namespace halvo
