/*
 * Converts a report to and from a JSON object in which the path is the one part that must be
 * right. Reading gives up when the path is missing or fails the name check, but leaves an unusable
 * title or count unset. Writing skips unset fields.
 */
#include "domain/ResearchReport.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"

#include <QRegularExpression>

namespace halvo {

bool ResearchReport::isValidPath(const QString &path)
{
    // The stem has 1 to 91 characters and starts with a letter or digit; a slash or a second dot
    // cannot match, nor can ".PDF".
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9_-]{0,90}\.pdf$)"));
    return pattern.match(path).hasMatch();
}

void ResearchReport::writeJson(JsonWriter &writer) const
{
    writer.beginObject()
        .field(u"path", path)
        .fieldIfSet(u"title", title)
        .fieldIfSet(u"pageCount", pageCount)
        .fieldIfSet(u"bytes", bytes)
        .fieldIfSet(u"sourceCount", sourceCount)
        .endObject();
}

std::optional<ResearchReport> ResearchReport::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue path = object.value(u"path");
    if (!path.isString() || !isValidPath(path.toString()))
        return std::nullopt;

    // A stored 0 comes back unset, so a count that is present is at least 1.
    const auto count = [&](QStringView key) -> std::optional<qint64> {
        const QJsonValue v = object.value(key);
        if (json::isInteger(v) && v.toInteger() >= 1)
            return v.toInteger();
        return std::nullopt;
    };
    ResearchReport report;
    report.path = path.toString();
    const QJsonValue title = object.value(u"title");
    if (title.isString() && !title.toString().trimmed().isEmpty())
        report.title = title.toString().trimmed();
    report.pageCount = count(u"pageCount");
    report.bytes = count(u"bytes");
    report.sourceCount = count(u"sourceCount");
    return report;
}

} // namespace halvo
