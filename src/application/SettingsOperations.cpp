/*
 * Turns settings edits into changed copies of the workspace and gets them stored. Edits that
 * concern only this device become a function from workspace to workspace and go to _change.
 * Language and name also concern the account, so they run as private steps through _serial, which
 * read _current, send a PATCH and call _store. The order differs: the language is stored before
 * its request and the name after it, so a request that throws leaves the new language in place but
 * the old name.
 */
#include "application/SettingsOperations.h"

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
    // The arguments are taken by value because this coroutine outlives the call that starts it;
    // the shared pointer keeps the runtime alive during the request.
    co_await runtime->postJson(address, token, body, JsonRequestOptions { .method = QStringLiteral("PATCH") });
}

// An edit that sets the same fields whatever else the workspace holds.
std::function<Workspace(const Workspace &)> setting(Workspace::Changes changes)
{
    return [changes = std::move(changes)](const Workspace &workspace) { return workspace.copyWith(changes); };
}

} // namespace

SettingsOperations::SettingsOperations(WorkspaceController &controller) : ControllerArea(controller) {}

QCoro::Task<void> SettingsOperations::rememberWelcome()
{
    Workspace::Changes changes;
    changes.hasSeenWelcome = true;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> SettingsOperations::acceptAiConsent()
{
    Workspace::Changes changes;
    changes.aiConsent = true;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> SettingsOperations::setAppearance(Appearance appearance)
{
    Workspace::Changes changes;
    changes.appearance = appearance;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> SettingsOperations::setChatTextScale(double scale)
{
    Workspace::Changes changes;
    // A scale the check refuses is stored as 1.0 instead of failing the call.
    changes.chatTextScale = Workspace::isAllowedChatTextScale(scale) ? scale : 1.0;
    return _change(setting(std::move(changes)));
}

QCoro::Task<void> SettingsOperations::markRead(QString agentId)
{
    // The id is captured by copy, since the edit can run after this method has returned. An id
    // that matches no agent leaves the agents as they were.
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

QCoro::Task<void> SettingsOperations::setLanguage(QString code)
{
    return _serial<void>([this, code] { return _setLanguage(code); });
}

QCoro::Task<void> SettingsOperations::_setLanguage(QString code)
{
    QPointer<WorkspaceController> self(&controller());
    const Workspace before = _current();
    Workspace::Changes changes;
    changes.language = code;
    const Workspace after = before.copyWith(changes);
    co_await _store(after);
    // The old workspace serves for address and token, as only the language differs between the
    // two. Without either, the setting stays local.
    if (!self || !before.agentServiceUrl() || !hasToken(before))
        co_return;
    // The app already speaks the new language; the account catches up when it can.
    try {
        JsonWriter body;
        body.beginObject().field(u"language", WorkspaceController::effectiveLanguage(after)).endObject();
        const QUrl address = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(before.agentServiceUrl()), u"/v1/auth/me");
        co_await patchAccount(_runtimeHandle(), address, _token(before), body.take());
    } catch (...) {
    }
}

QCoro::Task<void> SettingsOperations::setProfileName(QString name)
{
    return _serial<void>([this, name] { return _setProfileName(name); });
}

QCoro::Task<void> SettingsOperations::_setProfileName(QString name)
{
    QPointer<WorkspaceController> self(&controller());
    QString trimmed = name.trimmed();
    // A name of spaces only is sent and stored as the default name.
    if (trimmed.isEmpty())
        trimmed = defaultProfileName();

    const Workspace workspace = _current();
    if (workspace.agentServiceUrl()) {
        const QUrl address = AgentRuntime::serviceUrl(AgentRuntime::readableOrigin(workspace.agentServiceUrl()), u"/v1/auth/me");
        JsonWriter writer;
        writer.beginObject().field(u"name", trimmed).endObject();
        const QByteArray body = writer.take();
        const auto runtime = _runtimeHandle();
        std::function<QCoro::Task<void>()> call
            = [runtime, address, workspace, body] { return patchAccount(runtime, address, _token(workspace), body); };
        co_await _requestVoid(std::move(call));
        if (!self)
            co_return;
    }
    Workspace::Changes changes;
    changes.profileName = trimmed;
    // Read again after the request: building on the earlier snapshot would write back values that
    // changed during the wait.
    Workspace next = _current().copyWith(changes);
    co_await _store(std::move(next));
}

} // namespace halvo
