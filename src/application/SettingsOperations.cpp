#include "application/WorkspaceController.h"
#include "application/WorkspaceQueries.h"

#include "domain/JsonWriter.h"
#include "l10n/Language.h"

namespace halvo {

namespace {

// The account answer is of no use here; only success or failure counts.
QCoro::Task<void> patchAccount(
    std::shared_ptr<const AgentRuntime> runtime, QUrl address, QString token, QByteArray body)
{
    co_await runtime->postJson(address, token, body, JsonRequestOptions { .method = QStringLiteral("PATCH") });
}

// An edit that sets the same fields whatever else the workspace holds.
std::function<Workspace(const Workspace &)> setting(Workspace::Changes changes)
{
    return [changes = std::move(changes)](const Workspace &workspace) { return workspace.copyWith(changes); };
}

} // namespace

QCoro::Task<void> WorkspaceController::rememberWelcome()
{
    Workspace::Changes changes;
    changes.hasSeenWelcome = true;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> WorkspaceController::acceptAiConsent()
{
    Workspace::Changes changes;
    changes.aiConsent = true;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> WorkspaceController::setAppearance(Appearance appearance)
{
    Workspace::Changes changes;
    changes.appearance = appearance;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> WorkspaceController::setChatTextScale(double scale)
{
    Workspace::Changes changes;
    changes.chatTextScale = Workspace::isAllowedChatTextScale(scale) ? scale : 1.0;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> WorkspaceController::markRead(QString agentId)
{
    return _change([agentId](const Workspace &workspace) {
        Agent::Changes read;
        read.unread = 0;
        QList<Agent> agents = workspace.agents();
        for (Agent &agent : agents) {
            if (agent.id() == agentId)
                agent = agent.copyWith(read);
        }
        return withAgents(workspace, std::move(agents));
    });
}

QCoro::Task<void> WorkspaceController::setLanguage(QString code)
{
    return _serial<void>([this, code] { return _setLanguage(code); });
}

QCoro::Task<void> WorkspaceController::_setLanguage(QString code)
{
    QPointer<WorkspaceController> self(this);
    const Workspace before = _current();
    Workspace::Changes changes;
    changes.language = code;
    const Workspace after = before.copyWith(changes);
    co_await _store(after);
    if (!self || !before.agentServiceUrl() || !hasToken(before))
        co_return;
    // The app already speaks the new language; the account catches up when it can.
    try {
        JsonWriter body;
        body.beginObject().field(u"language", effectiveLanguage(after)).endObject();
        const QUrl address = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(before.agentServiceUrl()), u"/v1/auth/me");
        co_await patchAccount(_deps.runtime, address, _token(before), body.take());
    } catch (...) {
    }
}

QCoro::Task<void> WorkspaceController::setProfileName(QString name)
{
    return _serial<void>([this, name] { return _setProfileName(name); });
}

QCoro::Task<void> WorkspaceController::_setProfileName(QString name)
{
    QPointer<WorkspaceController> self(this);
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        trimmed = defaultProfileName();

    const Workspace workspace = _current();
    if (workspace.agentServiceUrl()) {
        const QUrl address = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(workspace.agentServiceUrl()), u"/v1/auth/me");
        JsonWriter writer;
        writer.beginObject().field(u"name", trimmed).endObject();
        const QByteArray body = writer.take();
        const auto runtime = _deps.runtime;
        std::function<QCoro::Task<void>()> call
            = [runtime, address, workspace, body] { return patchAccount(runtime, address, _token(workspace), body); };
        co_await _requestVoid(std::move(call));
        if (!self)
            co_return;
    }
    Workspace::Changes changes;
    changes.profileName = trimmed;
    Workspace next = _current().copyWith(changes);
    co_await _store(std::move(next));
}

} // namespace halvo
