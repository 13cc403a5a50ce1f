/*
 * Turns workspace paths and the service's JSON into what the views show. The path functions work
 * on relative paths with "/" between segments and "" for the root. A folder listing is converted
 * at once by WorkspaceListing::fromJson(), whereas a WorkspaceExecution just holds the bytes of
 * its call, and title(), status(), time() and output() read their fields from them on each
 * request. Missing or oddly typed fields lead to a fallback instead of an error.
 */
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

// Searches anywhere in the path; it is the "$" in the caller's pattern that ties the match to the
// end.
bool endsWithPattern(const QString &path, const QRegularExpression &pattern)
{
    return pattern.match(path).hasMatch();
}

// Sizes come as numbers; anything else is shown as the service sent it.
QString sizeText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double size = value.toDouble();
        // Whole numbers are printed from the integer, because QString::number() on a double keeps
        // six significant digits: 1234567 would read "1.23457e+06".
        if (const std::optional<qint64> whole = json::exactInteger(size))
            return QString::number(*whole);
        return QString::number(size);
    }
    if (value.isString())
        return value.toString();
    // Reached for a missing size as well as for null, a boolean, a list or a map.
    return QStringLiteral("0");
}

// The comparison is exact, including case; a missing kind arrives as an empty string and becomes
// other.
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

// "docs/a.txt" gives "a.txt", a path without a slash gives itself, and one ending in a slash gives
// an empty name.
QString workspaceFileName(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// The root adds no slash, so paths never gain a leading one here, and workspaceParentFolder() can
// undo the step.
QString workspaceChildPath(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// "a/b/c" gives "a/b"; "a" has no slash and gives the root, "".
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
    // A line of exactly 12,000 units is still returned unchanged.
    if (line.size() <= previewLineLimit)
        return line;
    return leftWhole(line, previewLineLimit) + QStringLiteral(" …");
}

WorkspaceListing WorkspaceListing::fromJson(const QJsonObject &answer)
{
    WorkspaceListing listing;
    listing.truncated = answer.value(u"truncated").toBool();
    // A missing or wrongly typed "entries" reads as an empty array, and an item that is no object
    // as an empty object, which the name check then drops.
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

// Wraps the bytes of each call without reading its fields, which keeps a long log cheap to list.
QList<WorkspaceExecution> WorkspaceExecution::listFrom(const JsonListAnswer &answer)
{
    QList<WorkspaceExecution> calls;
    calls.reserve(answer.objects.size());
    for (const JsonBytes &call : answer.objects)
        calls << WorkspaceExecution{call};
    return calls;
}

QList<WorkspaceExecution> WorkspaceExecution::listFromJson(const QJsonObject &answer)
{
    return listFrom(JsonListAnswer::fromObject(answer, QLatin1StringView("calls")));
}

namespace {

// Takes the input rather than the call, so title() can pass on the input it has already read. An
// input without a text command is shown whole as JSON.
QString commandOf(const JsonBytes &input)
{
    const JsonBytes command = input.value(QLatin1StringView("command"));
    if (command.isString())
        return command.toString();
    return QString::fromUtf8(QJsonDocument(input.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

QString WorkspaceExecution::command() const
{
    return commandOf(call.value(QLatin1StringView("input")));
}

QString WorkspaceExecution::title() const
{
    JsonBytes name, input;
    // Fetches both fields with one read, since the name decides whether the input is needed.
    call.read({{QLatin1StringView("name"), &name}, {QLatin1StringView("input"), &input}});
    return name.isText(QLatin1StringView("workspace.bash")) ? commandOf(input) : name.toString();
}

// The first matching case wins, so the order is the rule: an error text comes before the flags,
// and the flags before the exit code. A call with both "cancelled" true and exit code 137
// therefore reads "Cancelled".
Text WorkspaceExecution::status() const
{
    const JsonBytes result = call.value(QLatin1StringView("result"));
    JsonBytes error, cancelled, resourceLimit, timedOut, exitCode, truncated, state;
    result.read({{QLatin1StringView("error"), &error},
                 {QLatin1StringView("cancelled"), &cancelled},
                 {QLatin1StringView("resourceLimit"), &resourceLimit},
                 {QLatin1StringView("timedOut"), &timedOut},
                 {QLatin1StringView("exitCode"), &exitCode},
                 {QLatin1StringView("truncated"), &truncated},
                 {QLatin1StringView("status"), &state}});
    if (error.isString())
        return Text(error.toString());
    if (cancelled.toBool())
        return {"Cancelled", "Abgebrochen"};
    if (resourceLimit.toBool())
        return {"Resource limit reached", "Ressourcenlimit erreicht"};
    if (timedOut.toBool())
        return {"Time limit reached", "Zeitlimit erreicht"};
    // An exit code that is missing or not a number gives no value here and leaves the decision to
    // the status field.
    if (const std::optional<qint64> whole
        = exitCode.isNumber() ? json::exactInteger(exitCode.toValue().toDouble()) : std::nullopt) {
        const qint64 code = *whole;
        const bool cut = truncated.toBool();
        // The line is put together inside the callable, so tx() picks the language when that runs.
        // Code 2 with cut output gives "Exit code 2 · output truncated".
        return Text([code, cut] {
            QString text = tx("Exit code ", "Exit-Code ") + QString::number(code);
            if (cut)
                text += tx(" · output truncated", " · Ausgabe gekürzt");
            return text;
        });
    }
    if (state.isText(QLatin1StringView("started")) || state.isText(QLatin1StringView("pending")))
        return {"Execution not confirmed yet", "Ausführung noch nicht bestätigt"};
    // The fallback for a result that none of the cases above describes.
    return {"Result logged", "Ergebnis protokolliert"};
}

std::optional<QString> WorkspaceExecution::time() const
{
    // A time with an offset is converted to local time below: 22:30 UTC shows as "00:30" in a zone
    // two hours ahead, without a hint that the day changed.
    const QDateTime when
        = QDateTime::fromString(call.value(QLatin1StringView("createdAt")).toString(), Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    return when.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString WorkspaceExecution::output() const
{
    const JsonBytes result = call.value(QLatin1StringView("result"));
    const JsonBytes out = result.value(QLatin1StringView("stdout"));
    // An empty "stdout" is still a text and gives empty output, not the JSON.
    if (out.isString())
        return out.toString();
    // Qt indents by four; the log reads as two.
    const QString four
        = QString::fromUtf8(QJsonDocument(result.toObject()).toJson(QJsonDocument::Indented)).trimmed();
    QStringList lines = four.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        // Drops half of the leading spaces, so a depth of 8 becomes 4. Line breaks inside JSON
        // strings are escaped, so this touches indentation and no string content.
        line = line.mid(spaces / 2);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace halvo
