#include "domain/Message.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"
#include "l10n/Language.h"

#include <QJsonArray>

namespace halvo {

Message Message::markFailed(std::optional<QString> notice) const
{
    Data d = data();
    d.pending = true;
    d.failed = true;
    d.streaming = false;
    d.notice = std::move(notice);
    return Message(std::move(d));
}

Message Message::stream(const QString &text) const
{
    Data d = data();
    d.text = text;
    d.fromUser = false;
    d.pending = true;
    d.failed = false;
    d.streaming = true;
    d.notice.reset();
    d.tools.clear();
    d.attachments.clear();
    d.files.clear();
    return Message(std::move(d));
}

Message Message::withTools(const QStringList &tools, const QStringList &attachments, const QStringList &files) const
{
    if (!fromUser())
        return *this;
    if (tools.isEmpty() && attachments.isEmpty() && files.isEmpty())
        return *this;
    if (tools.isEmpty() && attachments.isEmpty() && !this->files().isEmpty())
        return *this;
    Data d = data();
    if (!tools.isEmpty())
        d.tools = tools;
    if (!attachments.isEmpty())
        d.attachments = attachments;
    if (d.files.isEmpty())
        d.files = files;
    return Message(std::move(d));
}

QString Message::cancelledNotice()
{
    return tx("Cancelled.", "Abgebrochen.");
}

bool Message::isCancelledNotice(const QString &notice)
{
    return notice == QLatin1String("Cancelled.") || notice == QLatin1String("Abgebrochen.");
}

void Message::writeJson(JsonWriter &writer) const
{
    writer.raw(encodedJson());
}

const QByteArray &Message::encodedJson() const
{
    return _record.encoded([](const Data &d) {
        JsonWriter w;
        w.beginObject()
            .field(u"id", d.id)
            .field(u"agentId", d.agentId)
            .field(u"text", d.text)
            .field(u"createdAt", d.createdAt.toIso8601())
            .field(u"fromUser", d.fromUser)
            .field(u"pending", d.pending)
            .field(u"weekPlan", d.weekPlan)
            .field(u"failed", d.failed)
            .field(u"streaming", d.streaming)
            .fieldIfSet(u"notice", d.notice)
            .fieldIfSet(u"source", d.source)
            .fieldIfSet(u"sourceId", d.sourceId);
        if (d.usage) {
            w.key(u"usage");
            d.usage->writeJson(w);
        }
        if (d.contextEvent)
            w.key(u"contextEvent").value(QJsonValue(*d.contextEvent));
        if (d.researchReport) {
            w.key(u"researchReport");
            d.researchReport->writeJson(w);
        }
        w.listIfAny(u"tools", d.tools).listIfAny(u"attachments", d.attachments).listIfAny(u"files", d.files);
        w.endObject();
        return w.take();
    });
}

namespace {

// The notices a stored message keeps. The cancelled notice marks a stopped
// reply, which must stay recognisable whichever language the app starts in;
// the other English notices are kept only while the app is in English.
bool keepsNotice(const QString &notice)
{
    static const QStringList always{QStringLiteral("Budget reicht nicht."), QStringLiteral("Zu viele Anfragen."),
                                    QStringLiteral("Abgebrochen."), QStringLiteral("Cancelled.")};
    static const QStringList english{QStringLiteral("Budget is not sufficient."), QStringLiteral("Too many requests.")};
    return always.contains(notice) || (isEnglish() && english.contains(notice));
}

} // namespace

Message Message::fromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    Data d;
    d.id = f.string(u"id");
    d.agentId = f.string(u"agentId");
    d.text = f.string(u"text");
    const auto createdAt = Timestamp::parse(f.string(u"createdAt"));
    if (!createdAt)
        f.fail(u"createdAt");
    d.createdAt = *createdAt;
    d.fromUser = f.boolean(u"fromUser");
    d.pending = f.boolean(u"pending");
    d.weekPlan = f.boolean(u"weekPlan");
    d.failed = f.boolean(u"failed", false);
    d.streaming = f.boolean(u"streaming", false);

    const QJsonValue notice = f.value(u"notice");
    if (notice.isString() && keepsNotice(notice.toString()))
        d.notice = notice.toString();
    static const QStringList sources{QStringLiteral("task"), QStringLiteral("routine"), QStringLiteral("approval")};
    const QJsonValue source = f.value(u"source");
    if (source.isString() && sources.contains(source.toString()))
        d.source = source.toString();
    const QJsonValue sourceId = f.value(u"sourceId");
    if (sourceId.isString())
        d.sourceId = sourceId.toString();
    const QJsonValue usage = f.value(u"usage");
    if (usage.isObject())
        d.usage = ResponseUsage::fromJson(usage.toObject(), f.pathOf(u"usage"));
    const QJsonValue contextEvent = f.value(u"contextEvent");
    if (contextEvent.isObject())
        d.contextEvent = contextEvent.toObject();
    d.researchReport = ResearchReport::fromJson(f.value(u"researchReport"));
    d.tools = json::stringItems(f.value(u"tools"));
    d.attachments = json::stringItems(f.value(u"attachments"));
    d.files = messageFiles(f.value(u"files"));
    return Message(std::move(d));
}

QStringList messageFiles(const QJsonValue &value)
{
    QStringList files;
    if (!value.isArray())
        return files;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString() && !item.toString().isEmpty())
            files << item.toString();
        else if (item.isObject() && item.toObject().value(u"path").isString())
            files << item.toObject().value(u"path").toString();
    }
    return files;
}

} // namespace halvo
