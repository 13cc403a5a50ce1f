#pragma once
#include "data/guest/GuestApiException.h"
#include "data/guest/GuestData.h"
#include "data/guest/GuestStore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QCoroTask>

#include <chrono>
#include <optional>

namespace halvo {

// The guest interface waits far longer than the account client: a guest reply
// comes back whole, not streamed.
struct GuestApiTimeouts {
    using ms = std::chrono::milliseconds;
    ms connect{8'000};
    ms head{75'000}; // to the response head
    ms body{75'000}; // then for the whole body
};

// A guest reply.
struct GuestAnswer {
    QString text;
    std::optional<GuestUsage> usage;
};

// The hosted service's guest interface. Stateless: each request opens and
// closes its own connection. Every failure is a GuestApiException.
class GuestApi {
public:
    explicit GuestApi(GuestApiTimeouts timeouts = {}) : _timeouts(timeouts) {}

    // A new anonymous guest token.
    QCoro::Task<QString> start(QUrl origin) const;
    // One guest turn: the new message after the earlier ones.
    QCoro::Task<GuestAnswer> send(QUrl origin, QString token, QString text, QList<GuestMessage> history) const;
    // The guest's usage; none when the answer holds none.
    QCoro::Task<std::optional<GuestUsage>> usage(QUrl origin, QString token) const;
    // Hands parked chats to the account behind `token`.
    QCoro::Task<void> import(QUrl origin, QString token, QList<GuestChat> chats) const;

    // The import body: the first 20 chats that have messages, each with its
    // last 200 messages; ids and times stay on the device.
    static QByteArray importBody(const QList<GuestChat> &chats);

    static constexpr qsizetype maxImportedChats = 20;
    static constexpr qsizetype maxImportedMessages = 200;

private:
    // GET without a body, else POST. A 2xx answer gives its object (an empty
    // one when the body is not a JSON object).
    QCoro::Task<QJsonObject> _request(QUrl url, std::optional<QString> token,
                                      std::optional<QByteArray> body) const;

    GuestApiTimeouts _timeouts;
};

// The guest interface with its real time-outs.
const GuestApi &guestApi();

// Sends the parked chats to the new account. True when chats went over (the
// guest file is then removed); false when there was nothing to send (the file
// is removed too) or the import failed (the file stays for the next sign-in).
QCoro::Task<bool> importGuestChats(GuestStore store, const GuestApi &api, QUrl origin, QString accountToken);

} // namespace halvo
