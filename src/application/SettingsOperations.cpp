#include "application/WorkspaceController.h"

#include "data/JsonWriter.h"
#include "l10n/Language.h"

namespace halvo {

namespace {

// The account answer is of no use here; only success or failure counts.
QCoro::Task<void> patchAccount(
    std::shared_ptr<const AgentRuntime> runtime, QUrl address, QString token, QByteArray body)
{
    co_await runtime->postJson(address, token, body, JsonRequestOptions { .method = QStringLiteral("PATCH") });
}

} // namespace

QCoro::Task<void> WorkspaceController::rememberWelcome()
{
    return _change([](const Workspace &workspace) {
        return workspace.copyWith([&] {
            Workspace::Changes c;
            c.hasSeenWelcome = true;
            return c;
        }());
    });
}

QCoro::Task<void> WorkspaceController::acceptAiConsent()
{
    return _change([](const Workspace &workspace) {
        return workspace.copyWith([&] {
            Workspace::Changes c;
            c.aiConsent = true;
            return c;
        }());
    });
}

QCoro::Task<void> WorkspaceController::setAppearance(Appearance appearance)
{
    return _change([appearance](const Workspace &workspace) {
        return workspace.copyWith([&] {
            Workspace::Changes c;
            c.appearance = appearance;
            return c;
        }());
    });
}

QCoro::Task<void> WorkspaceController::setChatTextScale(double scale)
{
    const double allowed = Workspace::isAllowedChatTextScale(scale) ? scale : 1.0;
    return _change([allowed](const Workspace &workspace) {
        return workspace.copyWith([&] {
            Workspace::Changes c;
            c.chatTextScale = allowed;
            return c;
        }());
    });
}

QCoro::Task<void> WorkspaceController::markRead(QString agentId)
{
    return _change([agentId](const Workspace &workspace) {
        QList<Agent> agents = workspace.agents();
        for (Agent &agent : agents) {
            if (agent.id() == agentId)
                agent = agent.copyWith([&] {
                    Agent::Changes c;
                    c.unread = 0;
                    return c;
                }());
        }
        return workspace.copyWith([&] {
            Workspace::Changes c;
            c.agents = agents;
            return c;
        }());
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
    const Workspace after = before.copyWith([&] {
        Workspace::Changes c;
        c.language = code;
        return c;
    }());
    co_await _store(after);
    if (!self || !before.agentServiceUrl() || !before.apiToken() || before.apiToken()->isEmpty())
        co_return;
    // The app already speaks the new language; the account catches up when it can.
    try {
        JsonWriter body;
        body.beginObject().field(u"language", effectiveLanguage(after)).endObject();
        co_await patchAccount(
            _deps.runtime, AgentRuntime::serviceUrl(*_origin(before), u"/v1/auth/me"), _token(before), body.take());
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
    // Also the name that means "none set", in both languages.
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("Dein Profil");

    const Workspace workspace = _current();
    if (workspace.agentServiceUrl()) {
        const QUrl address = AgentRuntime::serviceUrl(*_origin(workspace), u"/v1/auth/me");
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
    co_await _store(_current().copyWith([&] {
        Workspace::Changes c;
        c.profileName = trimmed;
        return c;
    }()));
}

} // namespace halvo
