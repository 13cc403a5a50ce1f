#include "application/rules/WorkspaceRules.h"

#include "domain/JsonRead.h"

#include "l10n/Language.h"
#include "l10n/TextCut.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace halvo {

namespace {

bool endsWithPattern(const QString &path, const QRegularExpression &pattern)
{
    return pattern.match(path).hasMatch();
}

// Sizes come as numbers; anything else is shown as the service sent it.
QString sizeText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double size = value.toDouble();
        if (const std::optional<qint64> whole = json::exactInteger(size))
            return QString::number(*whole);
        return QString::number(size);
    }
    if (value.isString())
        return value.toString();
    return QStringLiteral("0");
}

WorkspaceEntry::Kind kindOf(const QString &kind)
{
    if (kind == QLatin1String("directory"))
        return WorkspaceEntry::Kind::directory;
    if (kind == QLatin1String("file"))
        return WorkspaceEntry::Kind::file;
    if (kind == QLatin1String("link"))
        return WorkspaceEntry::Kind::link;
    return WorkspaceEntry::Kind::other;
}

} // namespace

bool isImagePath(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("\\.(png|jpe?g|gif|webp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return endsWithPattern(path, pattern);
}

bool isPdfPath(const QString &path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

bool isMarkdownPath(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("\\.(md|markdown)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return endsWithPattern(path, pattern);
}

QString workspaceFileName(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString workspaceChildPath(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QString workspaceParentFolder(const QString &folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : folder.left(slash);
}

QString workspaceSaveName(const QString &path, bool archive)
{
    if (!archive)
        return path;
    return (path.isEmpty() ? QStringLiteral("workspace") : path) + QStringLiteral(".zip");
}

QString previewLine(const QString &line)
{
    if (line.size() <= previewLineLimit)
        return line;
    return leftWhole(line, previewLineLimit) + QStringLiteral(" …");
}

WorkspaceListing WorkspaceListing::fromJson(const QJsonObject &answer)
{
    WorkspaceListing listing;
    listing.truncated = answer.value(u"truncated").toBool();
    for (const QJsonValue &item : answer.value(u"entries").toArray()) {
        const QJsonObject entry = item.toObject();
        const QJsonValue name = entry.value(u"name");
        // Service data: an entry without a name cannot be shown or addressed.
        if (!name.isString() || name.toString().isEmpty())
            continue;
        listing.entries.append(
            {name.toString(), kindOf(entry.value(u"kind").toString()), sizeText(entry.value(u"size"))});
    }
    return listing;
}

QList<WorkspaceExecution> WorkspaceExecution::listFromJson(const QJsonObject &answer)
{
    QList<WorkspaceExecution> calls;
    for (const QJsonValue &item : answer.value(u"calls").toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject call = item.toObject();
        calls.append({call.value(u"name").toString(), call.value(u"input").toObject(),
                      call.value(u"result").toObject(), call.value(u"createdAt").toString()});
    }
    return calls;
}

QString WorkspaceExecution::command() const
{
    const QJsonValue command = input.value(u"command");
    if (command.isString())
        return command.toString();
    return QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact));
}

QString WorkspaceExecution::title() const
{
    return name == QLatin1String("workspace.bash") ? command() : name;
}

Text WorkspaceExecution::status() const
{
    const QJsonValue error = result.value(u"error");
    if (error.isString())
        return Text(error.toString());
    if (result.value(u"cancelled").toBool())
        return {"Cancelled", "Abgebrochen"};
    if (result.value(u"resourceLimit").toBool())
        return {"Resource limit reached", "Ressourcenlimit erreicht"};
    if (result.value(u"timedOut").toBool())
        return {"Time limit reached", "Zeitlimit erreicht"};
    const QJsonValue exitCode = result.value(u"exitCode");
    if (const std::optional<qint64> whole = exitCode.isDouble() ? json::exactInteger(exitCode.toDouble()) : std::nullopt) {
        const qint64 code = *whole;
        const bool truncated = result.value(u"truncated").toBool();
        return Text([code, truncated] {
            QString text = tx("Exit code ", "Exit-Code ") + QString::number(code);
            if (truncated)
                text += tx(" · output truncated", " · Ausgabe gekürzt");
            return text;
        });
    }
    const QString state = result.value(u"status").toString();
    if (state == QLatin1String("started") || state == QLatin1String("pending"))
        return {"Execution not confirmed yet", "Ausführung noch nicht bestätigt"};
    return {"Result logged", "Ergebnis protokolliert"};
}

std::optional<QString> WorkspaceExecution::time() const
{
    const QDateTime when = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    return when.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString WorkspaceExecution::output() const
{
    const QJsonValue out = result.value(u"stdout");
    if (out.isString())
        return out.toString();
    // Qt indents by four; the log reads as two.
    const QString four = QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Indented)).trimmed();
    QStringList lines = four.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        line = line.mid(spaces / 2);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace halvo
