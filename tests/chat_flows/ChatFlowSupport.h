#pragma once
// Shared set-up of the chat flow tests: the chat page of agent "a1" on the
// fake service, and readers of the message bar.
#include "controller/TurnSupport.h"
#include "features/chat/ChatScreen.h"
#include "features/chat/messages/MessageBubble.h"
#include "l10n/Language.h"
#include "navigation/Routes.h"
#include "support/ScreenFixture.h"

#include <QAbstractButton>
#include <QMetaType>
#include <memory>

Q_DECLARE_METATYPE(halvo::Message)

namespace halvo::test {

// A reply from the service, under an id of the service's form.
inline Message reply(const QString &id, const QString &text, std::optional<QString> source = std::nullopt,
                     std::optional<QString> sourceId = std::nullopt, const QString &agentId = QStringLiteral("a1"))
{
    Message::Data d = makeMessage(id, agentId, text, false).data();
    d.source = std::move(source);
    d.sourceId = std::move(sourceId);
    return Message(std::move(d));
}

inline Message question(const QString &id, const QString &text, const QString &agentId = QStringLiteral("a1"))
{
    return makeMessage(id, agentId, text, true);
}

// An id of the form the service issues, numbered.
inline QString serviceId(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// The page in English, with its fixture; German again afterwards.
struct ChatFlow {
    std::unique_ptr<ScreenFixture> s = std::make_unique<ScreenFixture>("en");

    ChatScreen *open(Workspace::Data data = {}, int width = 600, bool consented = true)
    {
        data.aiConsent = consented;
        s->open(QStringLiteral("/chats/chat/a1"), s->account(std::move(data)), width);
        auto *page = s->window().findChild<ChatScreen *>();
        if (!page)
            throw std::runtime_error("The chat page is not shown.");
        return page;
    }

    // The named action button under a message's bubble.
    QAbstractButton *action(ChatScreen *page, const QString &messageId, const QString &name) const
    {
        QWidget *bubble = page->messageList()->bubble(messageId);
        return bubble ? bubble->findChild<QAbstractButton *>(name) : nullptr;
    }
};

} // namespace halvo::test
