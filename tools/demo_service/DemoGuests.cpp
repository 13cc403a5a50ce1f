// Guests: chats without an account within their allowance, and the guest
// chats that come along when a guest signs in.
#include "DemoService.h"
#include "DemoSupport.h"
#include "DemoContent.h"

#include <QJsonArray>
#include <QTimeZone>

namespace halvo::demo {

namespace {

// The guest allowance, in all and per day.
constexpr qint64 guestTokens = 200'000;
constexpr qint64 guestDailyTokens = 50'000;

} // namespace

// ---- guests

DemoService::Guest *DemoService::guestOf(const Request &request)
{
    const auto guest = _state.guests.find(bearerToken(request));
    return guest == _state.guests.end() ? nullptr : &guest.value();
}

QJsonObject DemoService::guestUsage(Guest &guest)
{
    // The daily count starts again each day, Berlin time.
    const QDate today = now().toTimeZone(berlin()).date();
    if (guest.day != today) {
        guest.day = today;
        guest.dailyUsed = 0;
    }
    return {{QStringLiteral("used"), guest.used},
            {QStringLiteral("limit"), guestTokens},
            {QStringLiteral("dailyUsed"), guest.dailyUsed},
            {QStringLiteral("dailyLimit"), guestDailyTokens}};
}

void DemoService::countGuestTokens(Guest &guest, qint64 tokens)
{
    guestUsage(guest);
    guest.used += tokens;
    guest.dailyUsed += tokens;
}

Reply DemoService::startGuest(const Request &)
{
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    Guest guest;
    guest.dailyUsed = _options.guestDailyUsedAtStart;
    guest.used = guest.dailyUsed;
    guest.day = now().toTimeZone(berlin()).date();
    _state.guests.insert(token, guest);
    return Reply::json(200, QJsonObject{{QStringLiteral("token"), token}});
}

// A guest's turn: the whole reply in one answer with the allowance as it
// stands after it. The answer takes about as long as a short streamed reply.
Reply DemoService::guestChat(const Request &request)
{
    Guest *guest = guestOf(request);
    if (!guest)
        return pleaseSignIn(request);
    const QJsonObject body = bodyOf(request);
    const QString text = stringOf(body, "text").trimmed();
    if (text.isEmpty() || text.size() > 1500)
        return checkDetails(request);
    const QJsonObject usage = guestUsage(*guest);
    if (guest->used >= guestTokens || guest->dailyUsed >= guestDailyTokens) {
        const QString german =
            QStringLiteral("Dein Gast-Kontingent ist vorerst aufgebraucht. Mit einem kostenlosen Konto geht es weiter.");
        return Reply::json(429, QJsonObject{{QStringLiteral("error"),
                                             inEnglish(request) ? QStringLiteral("Your guest allowance is used up for now. "
                                                                               "A free account lets you go on.")
                                                              : german},
                                            {QStringLiteral("errorSource"), german},
                                            {QStringLiteral("tokenUsage"), usage}});
    }
    const QString reply = guestReply(text);
    const QStringList pieces = wordPieces(reply);
    qint64 historyLength = 0;
    for (const QJsonValue &message : body.value(u"messages").toArray())
        historyLength += message[u"text"].toString().size();
    countGuestTokens(*guest, 180 + (text.size() + historyLength) / 4 + pieces.size());
    Reply answer = Reply::json(200, QJsonObject{{QStringLiteral("text"), reply},
                                                {QStringLiteral("tokenUsage"), guestUsage(*guest)}});
    answer.headDelayMs = int(std::min<qsizetype>(pieces.size(), 20)) * _options.wordDelayMs;
    return answer;
}

// A guest who signs in brings the guest chats along: each becomes a chat
// agent of the account with its messages as the history.
Reply DemoService::importGuestChats(const Request &request, Account &account)
{
    const QJsonValue chats = bodyOf(request).value(u"chats");
    if (!chats.isArray())
        return checkDetails(request);
    int imported = 0;
    for (const QJsonValue &chat : chats.toArray()) {
        const QJsonArray messages = chat[u"messages"].toArray();
        if (messages.isEmpty() || imported == 20)
            continue;
        const QJsonObject agent = addAgent(account, {{QStringLiteral("name"), QStringLiteral("Halvo")},
                                                     {QStringLiteral("role"), chat[u"title"].toString()},
                                                     {QStringLiteral("avatar"), QStringLiteral("atlas")},
                                                     {QStringLiteral("agentType"), QStringLiteral("chat")}});
        Conversation &conversation = _state.conversations[agent.value(u"conversationId").toString()];
        const QDateTime start = now().addSecs(-qint64(messages.size()));
        for (qsizetype i = 0; i < messages.size(); ++i)
            conversation.messages << chatMessage(messageId(), messages[i][u"text"].toString(),
                                             messages[i][u"fromUser"].toBool(), isoOf(start.addSecs(i)));
        ++imported;
    }
    if (imported > 0)
        account.onboardingCompleted = true;
    return Reply::json(200, QJsonObject{{QStringLiteral("imported"), imported}});
}

} // namespace halvo::demo
