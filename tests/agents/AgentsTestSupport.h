#pragma once
#include "l10n/Language.h"
#include "support/LanguageScope.h"
#include "support/ScreenFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace halvo::test {

// The service's answer to a new agent: what it was sent, with the service's
// own id and conversation.
inline FakeAgentService::Reply echoCreatedAgent(const FakeAgentService::Request &request)
{
    QJsonObject agent = request.json().toObject();
    agent.insert(QStringLiteral("id"), QStringLiteral("srv-1"));
    agent.insert(QStringLiteral("conversationId"), QStringLiteral("c-srv"));
    return FakeAgentService::Reply::json(201, agent);
}

// The service's answer to a changed agent: the agent as it was sent.
inline FakeAgentService::Reply echoAgent(const FakeAgentService::Request &request)
{
    return FakeAgentService::Reply::json(200, request.json());
}

} // namespace halvo::test
