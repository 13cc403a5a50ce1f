#pragma once
#include "domain/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace halvo {

// A guest's token usage as the guest interface reports it.
struct GuestUsage {
    qint64 used = 0;       // tokens used in the period
    qint64 limit = 0;      // tokens allowed in the period
    qint64 dailyUsed = 0;  // tokens used today
    qint64 dailyLimit = 0; // tokens allowed per day

    // None unless the value is an object whose "limit" is an integer; the
    // other counts are 0 when they are not integers.
    static std::optional<GuestUsage> fromJson(const QJsonValue &value);
    // The four counts under "used", "limit", "dailyUsed" and "dailyLimit", as
    // the workspace keeps them.
    QJsonObject toJson() const;

    friend bool operator==(const GuestUsage &, const GuestUsage &) = default;
};

// One message of a parked guest chat.
struct GuestMessage {
    bool fromUser = false;
    QString text;
    Timestamp at;

    // None unless "fromUser" is a boolean and "text" a text.
    static std::optional<GuestMessage> fromJson(const QJsonValue &value);
};

// A guest chat parked for the import after a sign-in. `id` is the guest
// agent's id, so a chat parked twice can be recognised.
struct GuestChat {
    QString id;
    QString title;
    QList<GuestMessage> messages;
    Timestamp updatedAt;

    // None unless "id" is a non-empty text; unreadable messages are skipped.
    static std::optional<GuestChat> fromJson(const QJsonValue &value);
};

// The content of the guest file.
struct GuestData {
    QList<GuestChat> chats;

    bool hasMessages() const;

    // {"chats":[{"id","title","updatedAt","messages":[{"fromUser","text","at"}]}]}
    QByteArray toJson() const;
    // Never fails: anything unreadable gives no chats.
    static GuestData fromJson(const QByteArray &bytes);
};

} // namespace halvo
