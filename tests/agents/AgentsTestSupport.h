#pragma once
#include "design/MessageBar.h"
#include "l10n/Language.h"
#include "support/LanguageScope.h"
#include "support/ScreenFixture.h"

#include <QCoreApplication>
#include <QEvent>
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

// Clicks the visible widget of this name as a user would: after the layout
// that a new page or a changed text asked for has been done.
inline bool tap(ScreenFixture &s, const QString &name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return s.click(name);
}

// The text in the window's message bar.
inline QString messageBarText(ScreenFixture &s)
{
    return MessageBarHost::of(&s.window())->currentText();
}

} // namespace halvo::test
