#pragma once
// Shared set-up of the chat tests: one signed-in agent "a1" with conversation
// "c1" on the fake service, and small readers of what is published and saved.
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"

#include "application/WorkspaceQueries.h"
#include "data/runtime/RunStep.h"
#include "l10n/Language.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace halvo::test {

using Reply = FakeAgentService::Reply;

// The messages of agent "a1"'s conversation: turns are posted there and its
// pages are read from there.
inline const QString pagePath = QStringLiteral("/v1/conversations/c1/messages");

// A reply that failed and waits for the user's retry, showing the text it got so far.
inline Message failedReply(const QString &id, const QString &agentId, const QString &text,
                           std::optional<QString> notice)
{
    Message::Data d = makeMessage(id, agentId, text, false).data();
    d.pending = true;
    d.failed = true;
    d.notice = std::move(notice);
    return Message(std::move(d));
}

// An event stream of the given events, each block ended by a blank line.
inline QByteArray sse(const QList<RunStep> &steps)
{
    QByteArray out;
    for (const RunStep &step : steps) {
        if (step.id)
            out += "id: " + step.id->toUtf8() + "\n";
        out += "event: " + step.event.toUtf8() + "\n";
        for (const QString &line : step.data.split(u'\n'))
            out += "data: " + line.toUtf8() + "\n";
        out += "\n";
    }
    return out;
}

inline RunStep step(const char *id, const char *event, const QString &data)
{
    return RunStep{id ? std::optional<QString>(QString::fromUtf8(id)) : std::nullopt, QString::fromUtf8(event), data};
}

inline QString json(const char *text)
{
    return QString::fromUtf8(text);
}

class ChatSetup {
public:
    ControllerFixture f;
    const QString streamPath = pagePath;

    // Stores a signed-in workspace with agent "a1" (conversation "c1") and the
    // given records (adjusted last, after the sign-in fields), and builds the controller. The overview reads are not
    // served: the first fetch and every later refresh fail and change nothing.
    WorkspaceController &build(QList<Message> messages = {}, QList<Agent> extraAgents = {},
                               const std::function<void(Workspace::Data &)> &adjust = {})
    {
        Workspace::Data data;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
        data.agents.append(extraAgents);
        data.messages = std::move(messages);
        Workspace workspace = f.signedIn(std::move(data));
        if (adjust) {
            Workspace::Data again = workspace.data();
            adjust(again);
            workspace = Workspace(std::move(again));
        }
        f.store(workspace);
        return f.build();
    }

    WorkspaceController &controller() { return *f.controller; }
    const Workspace &current() { return *f.controller->value(); }

    std::optional<Message> message(const QString &id) { return findMessage(current(), id); }

    // The reply that the last sendMessage created (the last message of "a1" not from the user).
    std::optional<Message> lastReply()
    {
        std::optional<Message> reply;
        for (const Message &m : current().messages())
            if (m.agentId() == QLatin1String("a1") && !m.fromUser())
                reply = m;
        return reply;
    }

    // The workspace file read straight from disk, without running the event loop.
    Workspace onDisk() const
    {
        QFile file(f.workspacePath());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the workspace file cannot be read");
        return Workspace::fromJson(file.readAll());
    }

    static std::optional<Message> find(const Workspace &workspace, const QString &id)
    {
        return findMessage(workspace, id);
    }

    // Waits until some coroutine sleeps on the hand-driven clock, then moves it on.
    bool advanceWhenWaiting(std::chrono::milliseconds by)
    {
        if (!settle([this] { return f.clock.pendingSleeps() > 0; }))
            return false;
        f.clock.advance(by);
        return true;
    }

    QList<FakeAgentService::Request> sent(const char *method, const QString &pattern) const
    {
        return f.service.requestsTo(QString::fromLatin1(method), pattern);
    }
};

} // namespace halvo::test
