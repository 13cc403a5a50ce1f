/*
 * Gives tests of the credential views an in-memory service and an in-memory browser.
 * FakeCredentials answers the list, save, revoke and mailbox requests from one list per agent, so
 * a view that loads again after a change gets that change back. FakeBrowser takes over the URL
 * channel for as long as it lives. The handlers of both capture `this`, so neither object may be
 * moved or copied once registered, and a FakeCredentials must outlive the requests sent to its
 * service. The two free functions prepare a view's surroundings and its arguments.
 */
#pragma once
#include "design/BottomSheet.h"
#include "features/agents/CredentialsView.h"
#include "features/agents/GoogleConnection.h"
#include "features/agents/MailboxPage.h"
#include "application/rules/SecretRules.h"
#include "platform/PlatformChannels.h"
#include "support/ScreenFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace halvo::test {

// The service's side of an agent's credentials, kept in memory as the
// service answers it: the lists carry no values.
struct FakeCredentials {
    QHash<QString, QList<QJsonObject>> byAgent;
    // Counts over all agents, so posted credentials get k1, k2 and so on, and two agents don't
    // share an id.
    int next = 0;

    static QJsonObject entry(const QString &id, const QString &provider, const QString &label = {},
                             bool connected = true, const QString &kind = QStringLiteral("apiToken"))
    {
        return {{"id", id}, {"provider", provider}, {"label", label}, {"kind", kind}, {"connected", connected}};
    }

    void serve(FakeAgentService &service)
    {
        using Reply = FakeAgentService::Reply;
        // The path begins with a slash, so section 0 is empty and section 3 is the agent:
        // /v1/agents/a1/credentials gives a1. An agent without entries gets an empty list, not an
        // error.
        service.on("GET", "^/v1/agents/[^/]+/credentials$", [this](const FakeAgentService::Request &request) {
            QJsonArray list;
            for (const QJsonObject &e : byAgent.value(request.path.section('/', 3, 3)))
                list << e;
            return Reply::json(200, QJsonObject{{"credentials", list}});
        });
        service.on("POST", "^/v1/agents/[^/]+/credentials$", [this](const FakeAgentService::Request &request) {
            const QJsonObject body = request.json().toObject();
            QList<QJsonObject> &list = byAgent[request.path.section('/', 3, 3)];
            QJsonObject stored = entry(QStringLiteral("k%1").arg(++next), body.value("provider").toString(),
                                       body.value("label").toString(), true, body.value("kind").toString());
            bool replaced = false;
            // One entry per provider: a second post for the same provider takes the old one's
            // place in the list, but under a new id, k2 where k1 stood.
            for (QJsonObject &known : list)
                if (known.value("provider") == stored.value("provider")) {
                    known = stored;
                    replaced = true;
                }
            if (!replaced)
                list << stored;
            return Reply::json(200, QJsonObject{{"connected", true}});
        });
        service.on("DELETE", "^/v1/agents/[^/]+/credentials/.+$", [this](const FakeAgentService::Request &request) {
            // Section 5 runs to the end of the path, so an id with a slash in it stays whole.
            const QString id = request.path.section('/', 5);
            // Revoking keeps the entry and only marks it as not connected. The id "mailbox" stands
            // for the SMTP entries together; an id that matches nothing still gets a 200.
            for (QJsonObject &known : byAgent[request.path.section('/', 3, 3)])
                if (known.value("id").toString() == id || (id == "mailbox" && known.value("provider").toString().contains("SMTP")))
                    known.insert("connected", false);
            return Reply::json(200, QJsonObject{{"ok", true}});
        });
        service.on("POST", "^/v1/agents/[^/]+/credentials/mailbox$", [this](const FakeAgentService::Request &request) {
            const QJsonObject body = request.json().toObject();
            // Any other password gets a 400 before the list is touched.
            if (body.value("password").toString() != QLatin1String("demo"))
                return Reply::json(400, QJsonObject{{"error", "Bad"}});
            QList<QJsonObject> &list = byAgent[request.path.section('/', 3, 3)];
            // Host and user come back as labels; the password's entry has none, so the list
            // doesn't give it away.
            list << entry("m1", "workspace.SMTP_HOST", body.value("host").toString())
                 << entry("m2", "workspace.SMTP_USER", body.value("user").toString())
                 << entry("m3", "workspace.SMTP_PASSWORD");
            // A mailbox can be connected and still not readable: the IMAP host bad.example gives
            // that case.
            return Reply::json(200, QJsonObject{{"connected", true},
                                                {"readable", body.value("imapHost").toString() != "bad.example"}});
        });
    }
};

// Records what the app asks the system browser to open, and answers `opens`.
struct FakeBrowser {
    QStringList opened;
    bool opens = true;
    FakeBrowser()
    {
        PlatformChannels::instance().registerHandler(
            QString::fromLatin1(channels::urlOpener), [this](const QString &, const QVariant &url) -> QCoro::Task<QVariant> {
                // Noted before the answer, so a refused link is in `opened` too.
                opened << url.toString();
                co_return opens;
            });
    }
    // The channel registry outlives this object, and the handler points into it.
    ~FakeBrowser() { PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::urlOpener)); }
};

// Shows an agent view in a sheet over the page, as the chat shows the credentials.
inline QWidget *showInSheet(ScreenFixture &s, QWidget *view)
{
    BottomSheet::open(s.page(), view, QStringLiteral("test-sheet"));
    return view;
}

inline PanelArguments argumentsFor(const QString &agentId, QList<Agent> others = {})
{
    PanelArguments arguments;
    arguments.agentId = agentId;
    arguments.otherAgents = std::move(others);
    return arguments;
}

} // namespace halvo::test
