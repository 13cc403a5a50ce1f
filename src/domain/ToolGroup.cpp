/*
 * Reads the tool groups a service answers with. The list reader passes its entries one by one to
 * the single reader and keeps those that succeed, in their order, so one bad entry does not cost
 * the others.
 */
#include "domain/ToolGroup.h"

#include "domain/JsonRead.h"

#include <QJsonArray>
#include <QJsonObject>

namespace halvo {

std::optional<ToolGroup> ToolGroup::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(u"id");
    const QJsonValue label = object.value(u"label");
    if (!id.isString() || !label.isString())
        return std::nullopt;
    ToolGroup group;
    group.id = id.toString();
    group.label = label.toString();
    group.tools = json::stringItems(object.value(u"tools"));
    for (const QString &keyword : json::stringItems(object.value(u"keywords")))
        group.keywords << keyword.toLower();
    const QJsonValue status = object.value(u"status");
    // Without a string here the status stays "UNAVAILABLE", and ready() is false.
    if (status.isString())
        group.status = status.toString();
    // A missing flag, or a value other than JSON true, means false.
    group.requiresApproval = object.value(u"requiresApproval") == QJsonValue(true);
    const QJsonValue fix = object.value(u"fix");
    if (fix.isString())
        group.fix = fix.toString();
    group.own = object.value(u"own") == QJsonValue(true);
    return group;
}

QList<ToolGroup> ToolGroup::listFromJson(const QJsonValue &answer)
{
    QList<ToolGroup> groups;
    // toObject() gives an empty object for other kinds of value, so this lookup may precede the
    // check. A malformed answer and an empty list both give no groups.
    const QJsonValue list = answer.toObject().value(u"groups");
    if (!answer.isObject() || !list.isArray())
        return groups;
    for (const QJsonValue &entry : list.toArray())
        if (auto group = fromJson(entry))
            groups << *group;
    return groups;
}

} // namespace halvo
