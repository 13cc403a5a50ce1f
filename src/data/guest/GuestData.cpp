/*
 * Converts guest chats and usage counts between JSON and their structs. Reading works from the
 * outside in: the file's object gives chats, each chat gives messages, and an entry that cannot be
 * read is dropped on its own without spoiling its neighbours. Writing uses the same keys, so what
 * toJson produces fromJson can take back.
 */
#include "data/guest/GuestData.h"

#include "data/Clock.h"
#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace halvo {

namespace {

qint64 integerOr0(const QJsonValue &value)
{
    return json::isInteger(value) ? qint64(value.toDouble()) : 0;
}

// A stored time, or now when the text cannot be read: a chat is never lost
// over its date.
Timestamp timeOrNow(const QJsonValue &value)
{
    // A missing time and one of another type take the same way as an unreadable text and fall
    // through to the clock.
    if (value.isString()) {
        if (const auto parsed = Timestamp::parse(value.toString()))
            return *parsed;
    }
    return Timestamp::localFromMicros(systemClock().nowMicros());
}

} // namespace

std::optional<GuestUsage> GuestUsage::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // "limit" alone decides whether there is any usage: {"used":5} gives none, while {"limit":100}
    // gives a usage of 0 out of 100.
    if (!json::isInteger(object.value(u"limit")))
        return std::nullopt;
    GuestUsage usage;
    usage.used = integerOr0(object.value(u"used"));
    usage.limit = integerOr0(object.value(u"limit"));
    usage.dailyUsed = integerOr0(object.value(u"dailyUsed"));
    usage.dailyLimit = integerOr0(object.value(u"dailyLimit"));
    return usage;
}

QJsonObject GuestUsage::toJson() const
{
    QJsonObject object;
    // JSON numbers are handled as doubles here, which hold whole numbers exactly up to 2^53.
    object.insert(QStringLiteral("used"), double(used));
    object.insert(QStringLiteral("limit"), double(limit));
    object.insert(QStringLiteral("dailyUsed"), double(dailyUsed));
    object.insert(QStringLiteral("dailyLimit"), double(dailyLimit));
    return object;
}

std::optional<GuestMessage> GuestMessage::fromJson(const QJsonValue &value)
{
    // A value that is not an object becomes an empty one, so the type checks below reject it
    // without a test of their own.
    const QJsonObject object = value.toObject();
    const QJsonValue fromUser = object.value(u"fromUser");
    const QJsonValue text = object.value(u"text");
    if (!fromUser.isBool() || !text.isString())
        return std::nullopt;
    return GuestMessage{fromUser.toBool(), text.toString(), timeOrNow(object.value(u"at"))};
}

std::optional<GuestChat> GuestChat::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(u"id");
    // Without an id a chat parked twice could not be recognised, so this is the one field whose
    // absence drops the whole chat; a missing title merely becomes empty.
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    GuestChat chat;
    chat.id = id.toString();
    chat.title = object.value(u"title").toString();
    chat.updatedAt = timeOrNow(object.value(u"updatedAt"));
    for (const QJsonValue item : object.value(u"messages").toArray()) {
        // A chat whose messages are all unreadable is still returned, with an empty list.
        if (auto message = GuestMessage::fromJson(item))
            chat.messages.append(std::move(*message));
    }
    return chat;
}

// Looks inside the chats because a list of chats can be non-empty and still hold nothing to
// import.
bool GuestData::hasMessages() const
{
    for (const GuestChat &chat : chats) {
        if (!chat.messages.isEmpty())
            return true;
    }
    return false;
}

// Times are written as ISO 8601 text, the form timeOrNow parses on the way back.
QByteArray GuestData::toJson() const
{
    JsonWriter writer;
    writer.beginObject().key(u"chats").beginArray();
    for (const GuestChat &chat : chats) {
        writer.beginObject()
            .field(u"id", chat.id)
            .field(u"title", chat.title)
            .field(u"updatedAt", chat.updatedAt.toIso8601())
            .key(u"messages")
            .beginArray();
        for (const GuestMessage &message : chat.messages) {
            writer.beginObject()
                .field(u"fromUser", message.fromUser)
                .field(u"text", message.text)
                .field(u"at", message.at.toIso8601())
                .endObject();
        }
        writer.endArray().endObject();
    }
    writer.endArray().endObject();
    return writer.take();
}

GuestData GuestData::fromJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    GuestData data;
    // Covers empty input as well, which is a parse error, so an empty file reads as no chats.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return data;
    for (const QJsonValue item : document.object().value(u"chats").toArray()) {
        if (auto chat = GuestChat::fromJson(item))
            data.chats.append(std::move(*chat));
    }
    return data;
}

} // namespace halvo
