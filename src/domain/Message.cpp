/*
 * Derives changed messages from existing ones and converts messages to and from JSON. The deriving
 * methods copy the data, alter the copy and build a new Message, leaving the original untouched.
 * Writing goes through encodedJson, whose bytes are inserted as they are into a larger document.
 * Reading first collects the known keys in one pass, then demands the core fields and drops
 * unusable optional ones, such as a notice outside the fixed lists.
 */
#include "domain/Message.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"
#include "l10n/Language.h"

#include <QJsonArray>

#include <utility>

namespace halvo {

Message Message::markFailed(std::optional<QString> notice) const
{
    Data d = data();
    // A failed message stays pending; failed is what sets it apart from one still under way.
    d.pending = true;
    d.failed = true;
    d.streaming = false;
    // Replaces the old notice even when none is given, which clears it.
    d.notice = std::move(notice);
    return Message(std::move(d));
}

Message Message::stream(const QString &text) const
{
    Data d = data();
    // Takes the whole text so far, not an addition to it.
    d.text = text;
    d.fromUser = false;
    d.pending = true;
    d.failed = false;
    d.streaming = true;
    // What belonged to an earlier state is cleared, while fields not named here, such as id and
    // createdAt, carry over.
    d.notice.reset();
    d.tools.clear();
    d.attachments.clear();
    d.files.clear();
    return Message(std::move(d));
}

Message Message::withTools(const QStringList &tools, const QStringList &attachments, const QStringList &files) const
{
    // Just the user's own messages take these lists; a reply comes back unchanged.
    if (!fromUser())
        return *this;
    if (tools.isEmpty() && attachments.isEmpty() && files.isEmpty())
        return *this;
    // With nothing but files to add, a message that already has files needs no copy, since its own
    // would win below.
    if (tools.isEmpty() && attachments.isEmpty() && !this->files().isEmpty())
        return *this;
    Data d = data();
    // An empty list means no change, so it cannot be used to clear the tools. The same holds for
    // attachments.
    if (!tools.isEmpty())
        d.tools = tools;
    if (!attachments.isEmpty())
        d.attachments = attachments;
    // Files work the other way round from tools: those already there win. A message with tools [a]
    // and files [x], given attachments [b] and files [y], ends with a, b and x.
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
    // Compared with both languages, because the notice may have been made before the language was
    // switched. The texts must match those in cancelledNotice.
    return notice == QLatin1String("Cancelled.") || notice == QLatin1String("Abgebrochen.");
}

void Message::writeJson(JsonWriter &writer) const
{
    // The record is already encoded; value() would turn it into a quoted string.
    writer.raw(encodedJson());
}

const QByteArray &Message::encodedJson() const
{
    // The function builds the text from the data it is given and nothing else. The result is
    // returned by reference, so it is owned by _record and not by the caller.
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
        // The optional parts leave out their key altogether when unset, and fromJson accepts their
        // absence.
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
    // The language is asked at each call, so a stored "Too many requests." is kept or dropped by
    // the language in use when it is read.
    return always.contains(notice) || (isEnglish() && english.contains(notice));
}

} // namespace

namespace {

// The values of a stored message's keys, read in one walk over the object: a
// workspace holds thousands of messages, and looking each of some eighteen
// names up costs several times more. A missing key stays undefined.
struct StoredKeys {
    // A member whose key is not found keeps QJsonValue's default, which is null. The required
    // readers refuse that and the readers with a fallback accept it.
    QJsonValue id, agentId, text, createdAt, fromUser, pending, weekPlan, failed, streaming, notice, source,
        sourceId, usage, contextEvent, researchReport, tools, attachments, files;

    explicit StoredKeys(const QJsonObject &object)
    {
        using namespace Qt::StringLiterals;
        // Pairs each key with the member that receives it. A new stored key needs a member, a row
        // here and a read in fromJson, besides its line in encodedJson.
        static const std::pair<QLatin1StringView, QJsonValue StoredKeys::*> names[] = {
            {"id"_L1, &StoredKeys::id},
            {"agentId"_L1, &StoredKeys::agentId},
            {"text"_L1, &StoredKeys::text},
            {"createdAt"_L1, &StoredKeys::createdAt},
            {"fromUser"_L1, &StoredKeys::fromUser},
            {"pending"_L1, &StoredKeys::pending},
            {"weekPlan"_L1, &StoredKeys::weekPlan},
            {"failed"_L1, &StoredKeys::failed},
            {"streaming"_L1, &StoredKeys::streaming},
            {"notice"_L1, &StoredKeys::notice},
            {"source"_L1, &StoredKeys::source},
            {"sourceId"_L1, &StoredKeys::sourceId},
            {"usage"_L1, &StoredKeys::usage},
            {"contextEvent"_L1, &StoredKeys::contextEvent},
            {"researchReport"_L1, &StoredKeys::researchReport},
            {"tools"_L1, &StoredKeys::tools},
            {"attachments"_L1, &StoredKeys::attachments},
            {"files"_L1, &StoredKeys::files},
        };
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString key = it.key();
            // A key that matches no row is passed over, so unknown keys do no harm to reading.
            for (const auto &[name, slot] : names) {
                if (key == name) {
                    this->*slot = it.value();
                    break;
                }
            }
        }
    }
};

} // namespace

Message Message::fromJson(const QJsonObject &object, const QString &path)
{
    // The values come from stored; f supplies the type checks and the path for the exception.
    const json::Fields f(object, path);
    const StoredKeys stored(object);

    Data d;
    d.id = f.string(stored.id, u"id");
    d.agentId = f.string(stored.agentId, u"agentId");
    d.text = f.string(stored.text, u"text");
    const auto createdAt = Timestamp::parse(f.string(stored.createdAt, u"createdAt"));
    // A string that is no valid timestamp fails under the same path as a missing one, for example
    // "messages[3].createdAt".
    if (!createdAt)
        f.fail(u"createdAt");
    d.createdAt = *createdAt;
    d.fromUser = f.boolean(stored.fromUser, u"fromUser");
    d.pending = f.boolean(stored.pending, u"pending");
    d.weekPlan = f.boolean(stored.weekPlan, u"weekPlan");
    // These two may be missing or null, unlike the flags above; text or a number still throws.
    d.failed = f.boolean(stored.failed, u"failed", false);
    d.streaming = f.boolean(stored.streaming, u"streaming", false);

    // A notice of another type or wording is dropped without an exception. The same goes for an
    // unlisted source below.
    if (stored.notice.isString() && keepsNotice(stored.notice.toString()))
        d.notice = stored.notice.toString();
    static const QStringList sources{QStringLiteral("task"), QStringLiteral("routine"), QStringLiteral("approval")};
    if (stored.source.isString() && sources.contains(stored.source.toString()))
        d.source = stored.source.toString();
    if (stored.sourceId.isString())
        d.sourceId = stored.sourceId.toString();
    // Anything but an object counts as no usage, but an object is read with its path, so that an
    // exception from inside can name the place.
    if (stored.usage.isObject())
        d.usage = ResponseUsage::fromJson(stored.usage.toObject(), f.pathOf(u"usage"));
    if (stored.contextEvent.isObject())
        d.contextEvent = stored.contextEvent.toObject();
    d.researchReport = ResearchReport::fromJson(stored.researchReport);
    d.tools = json::stringItems(stored.tools);
    d.attachments = json::stringItems(stored.attachments);
    d.files = messageFiles(stored.files);
    return Message(std::move(d));
}

QStringList messageFiles(const QJsonValue &value)
{
    QStringList files;
    if (!value.isArray())
        return files;
    // An entry may be a plain name or an object with a text "path": ["a.txt", "", {"path":
    // "b.txt"}, 5] gives a.txt and b.txt.
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString() && !item.toString().isEmpty())
            files << item.toString();
        else if (item.isObject() && item.toObject().value(u"path").isString())
            files << item.toObject().value(u"path").toString();
    }
    return files;
}

} // namespace halvo
