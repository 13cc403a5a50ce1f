// Who the user is: sign-in and registration, the opened session, sign-out,
// password and account changes, and the account requests that need no sign-in.
#include "application/WorkspaceController.h"

#include "data/JsonWriter.h"
#include "data/store/WorkspaceRepository.h"
#include "features/guest/GuestApi.h"
#include "l10n/Language.h"

#include <stdexcept>

// Each call is made as a statement of its own and its task awaited after:
// temporaries inside a co_await expression are not reliably destroyed exactly
// once by the compiler we build with.

namespace halvo {

namespace {

bool hasToken(const Workspace &workspace)
{
    return workspace.apiToken() && !workspace.apiToken()->isEmpty();
}

QString notSignedIn()
{
    return tx("Not signed in.", "Nicht angemeldet.");
}

QString enterAddress()
{
    return tx("Please enter the server address.", "Bitte die Serveradresse eingeben.");
}

// A typed service address as an origin.
QUrl typedOrigin(const QString &text)
{
    std::optional<QUrl> origin;
    try {
        origin = AgentRuntime::parseAgentServiceUrl(text);
    } catch (const std::invalid_argument &e) {
        throw ArgumentError(QString::fromUtf8(e.what()));
    }
    if (!origin)
        throw ArgumentError(enterAddress());
    return *origin;
}

// What every new workspace of an account change takes over; everything else
// starts from its default.
Workspace::Data keptSettings(const Workspace &previous)
{
    Workspace::Data data;
    data.appearance = previous.appearance();
    data.language = previous.language();
    data.avatarPresets = previous.avatarPresets();
    data.hasSeenWelcome = true;
    return data;
}

QByteArray emptyObject()
{
    return QByteArrayLiteral("{}");
}

} // namespace

void WorkspaceController::_refuseWhileReplying() const
{
    if (!_liveReplies.isEmpty())
        throw StateError(tx("Please stop the running answer first.", "Bitte die laufende Antwort zuerst stoppen."));
}

// --- Sign-in and registration ---------------------------------------------

QCoro::Task<void> WorkspaceController::authenticateAccount(QString email, QString name, QString password,
                                                           bool registering, QString serviceAddress)
{
    std::function<QCoro::Task<void>()> action = [this, email, name, password, registering, serviceAddress] {
        const auto runtime = _deps.runtime;
        return _authenticate(
            [runtime, email, name, password, registering](QUrl origin) {
                return runtime->authenticate(origin, email, name, password, registering);
            },
            registering, serviceAddress);
    };
    auto serialCall = _serial<void>(std::move(action));
    co_await std::move(serialCall);
}

QCoro::Task<void> WorkspaceController::authenticateSocial(SocialCredential credential, QString serviceAddress)
{
    std::function<QCoro::Task<void>()> action = [this, credential, serviceAddress] {
        const auto runtime = _deps.runtime;
        return _authenticate([runtime, credential](QUrl origin) { return runtime->authenticateSocial(origin, credential); },
                             false, serviceAddress);
    };
    auto serialCall2 = _serial<void>(std::move(action));
    co_await std::move(serialCall2);
}

QCoro::Task<void> WorkspaceController::_authenticate(std::function<QCoro::Task<AccountSession>(QUrl origin)> signIn,
                                                     bool registering, QString serviceAddress)
{
    QPointer<WorkspaceController> self(this);
    _refuseWhileReplying();
    const Workspace previous = _current();
    const QUrl origin = typedOrigin(serviceAddress);
    const QString originText = origin.toString();
    const bool sameService = previous.agentServiceUrl() == originText;
    const auto repository = _repository;

    auto preserveCall = repository->preserve(previous);
    co_await std::move(preserveCall);
    if (!self)
        throw StateError(SerialQueue::closedMessage());
    // Parked before the request: a guest's chats must survive whatever the
    // sign-in does to the workspace.
    if (previous.guest())
        _parkGuestChats(previous);

    auto signInCall = signIn(origin);
    const AccountSession session = co_await std::move(signInCall);
    if (!self)
        throw StateError(SerialQueue::closedMessage());
    auto forgetAccountCall = repository->forgetAccount(origin);
    co_await std::move(forgetAccountCall);
    if (!self)
        throw StateError(SerialQueue::closedMessage());

    if (!registering) {
        auto openSessionCall = _openSession(previous, origin, session, sameService);
        co_await std::move(openSessionCall);
        co_return;
    }

    // A new account confirms its e-mail before its first sign-in, so the
    // session the registration handed out is not kept.
    auto runtimeCall = _runtime().postJson(AgentRuntime::serviceUrl(origin, u"/v1/auth/revoke"), session.token, emptyObject());
    co_await std::move(runtimeCall);
    if (!self)
        throw StateError(SerialQueue::closedMessage());
    Workspace::Data data = keptSettings(previous);
    data.agentServiceUrl = originText;
    data.accountEmail = session.email;
    data.profileName = session.name;
    auto storeCall = _store(Workspace(std::move(data)));
    co_await std::move(storeCall);
    if (!self)
        co_return;
    _connection(ServiceConnection::signedOut);
}

QCoro::Task<void> WorkspaceController::_openSession(Workspace previous, QUrl origin, AccountSession session,
                                                    bool sameService)
{
    QPointer<WorkspaceController> self(this);
    Workspace::Data data;
    if (sameService && previous.apiUserId() == session.id) {
        // The same person on the same service: their chats on this device stay.
        data = previous.data();
        data.accountKey.reset();
    } else {
        data = keptSettings(previous);
        data.agentServiceUrl = origin.toString();
        data.apiUserId = session.id;
    }
    data.apiToken = session.token;
    data.profileName = session.name;
    data.accountEmail = session.email;
    data.onboardingCompleted = session.onboardingCompleted;

    bool imported = false;
    try {
        auto importGuestChatsCall = importGuestChats(_guestStore(), guestApi(), origin, session.token);
        imported = co_await std::move(importGuestChatsCall);
    } catch (...) {
        // The chats stay parked; the next sign-in tries again.
    }
    if (!self)
        throw StateError(SerialQueue::closedMessage());
    if (imported)
        data.onboardingCompleted = true;
    Workspace signedIn(std::move(data));

    std::optional<Workspace> fetched;
    try {
        auto withRemoteCall = _withRemote(signedIn);
        fetched = co_await std::move(withRemoteCall);
    } catch (const AgentRuntimeException &e) {
        // The imported chats are on the service now and gone from the guest
        // file. Dropping the session here would leave the guest workspace,
        // and the next attempt would park and import the same chats again.
        if (!imported)
            throw;
        if (!self)
            throw StateError(SerialQueue::closedMessage());
        _connectionError(e);
    }
    if (!self)
        throw StateError(SerialQueue::closedMessage());
    auto storeCall2 = _store(fetched.value_or(signedIn));
    co_await std::move(storeCall2);
    if (!self)
        co_return;
    olderCursors.clear();
    if (fetched)
        _connection(ServiceConnection::connected);
}

// --- Leaving an account ---------------------------------------------------

QCoro::Task<void> WorkspaceController::signOut()
{
    std::function<QCoro::Task<void>()> action = [this] { return _signOut(); };
    auto serialCall3 = _serial<void>(std::move(action));
    co_await std::move(serialCall3);
}

QCoro::Task<void> WorkspaceController::_signOut()
{
    QPointer<WorkspaceController> self(this);
    _refuseWhileReplying();
    const Workspace workspace = _current();
    const auto repository = _repository;

    if (workspace.agentServiceUrl() && hasToken(workspace)) {
        const auto origin = _origin(workspace);
        if (!origin)
            throw ArgumentError(enterAddress());
        try {
            auto runtimeCall2 = _runtime().postJson(AgentRuntime::serviceUrl(*origin, u"/v1/auth/revoke"), *workspace.apiToken(),
                                         emptyObject());
            co_await std::move(runtimeCall2);
        } catch (const AgentRuntimeException &e) {
            // An expired token is as good as revoked.
            if (e.status() != 401)
                throw;
        }
        if (!self)
            throw StateError(SerialQueue::closedMessage());
        auto preserveCall2 = repository->preserve(workspace);
        co_await std::move(preserveCall2);
        if (!self)
            throw StateError(SerialQueue::closedMessage());
        auto forgetAccountCall2 = repository->forgetAccount(*origin);
        co_await std::move(forgetAccountCall2);
        if (!self)
            throw StateError(SerialQueue::closedMessage());
    }

    Workspace::Data data = keptSettings(workspace);
    data.agentServiceUrl = workspace.agentServiceUrl();
    data.accountEmail = workspace.accountEmail();
    auto storeCall3 = _store(Workspace(std::move(data)));
    co_await std::move(storeCall3);
    if (!self)
        co_return;
    olderCursors.clear();
    _connection(ServiceConnection::signedOut);
}

QCoro::Task<void> WorkspaceController::changePassword(QString currentPassword, QString newPassword)
{
    const Workspace workspace = _current();
    const auto origin = hasToken(workspace) ? _origin(workspace) : std::nullopt;
    if (!origin)
        throw StateError(notSignedIn());
    JsonWriter body;
    body.beginObject().field(u"currentPassword", currentPassword).field(u"newPassword", newPassword).endObject();
    const auto runtime = _deps.runtime;
    auto postJsonCall = runtime->postJson(AgentRuntime::serviceUrl(*origin, u"/v1/account/password"), *workspace.apiToken(),
                               body.take());
    co_await std::move(postJsonCall);
}

QCoro::Task<void> WorkspaceController::deleteAccount(QString email)
{
    std::function<QCoro::Task<void>()> action = [this, email] { return _deleteAccount(email); };
    auto serialCall4 = _serial<void>(std::move(action));
    co_await std::move(serialCall4);
}

QCoro::Task<void> WorkspaceController::_deleteAccount(QString email)
{
    QPointer<WorkspaceController> self(this);
    _refuseWhileReplying();
    const Workspace workspace = _current();
    const auto origin = hasToken(workspace) ? _origin(workspace) : std::nullopt;
    if (!origin)
        throw StateError(notSignedIn());
    const auto repository = _repository;

    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).endObject();
    auto runtimeCall3 = _runtime().deleteJson(AgentRuntime::serviceUrl(*origin, u"/v1/account"), *workspace.apiToken(),
                                   body.take());
    co_await std::move(runtimeCall3);
    if (!self)
        throw StateError(SerialQueue::closedMessage());
    auto forgetAccountCall3 = repository->forgetAccount(*origin);
    co_await std::move(forgetAccountCall3);
    if (!self)
        throw StateError(SerialQueue::closedMessage());

    Workspace::Data data = keptSettings(workspace);
    data.agentServiceUrl = workspace.agentServiceUrl();
    auto storeCall4 = _store(Workspace(std::move(data)));
    co_await std::move(storeCall4);
    if (!self)
        co_return;
    olderCursors.clear();
    _connection(ServiceConnection::signedOut);
}

// --- Requests without a sign-in -------------------------------------------

QUrl WorkspaceController::_accountBase() const
{
    try {
        if (const auto origin = AgentRuntime::parseAgentServiceUrl(builtInServiceAddress))
            return *origin;
    } catch (const std::invalid_argument &) {
    }
    throw ArgumentError(enterAddress());
}

QCoro::Task<QJsonObject> WorkspaceController::_postPublic(QString path, QByteArray body)
{
    const QUrl base = _accountBase();
    const auto runtime = _deps.runtime;
    auto postPublicCall = runtime->postPublic(base, path, std::move(body));
    co_return co_await std::move(postPublicCall);
}

QCoro::Task<QJsonObject> WorkspaceController::requestPasswordReset(QString email)
{
    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).endObject();
    return _postPublic(QStringLiteral("/v1/auth/forgot"), body.take());
}

QCoro::Task<QJsonObject> WorkspaceController::resendVerification(QString email)
{
    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).endObject();
    return _postPublic(QStringLiteral("/v1/auth/resend-code"), body.take());
}

QCoro::Task<QJsonObject> WorkspaceController::resetPassword(QString email, QString code, QString password)
{
    JsonWriter body;
    body.beginObject()
        .field(u"email", email.trimmed())
        .field(u"code", code.trimmed())
        .field(u"password", password)
        .endObject();
    return _postPublic(QStringLiteral("/v1/auth/reset"), body.take());
}

QCoro::Task<QJsonObject> WorkspaceController::verifyEmail(QString email, QString code)
{
    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).field(u"code", code.trimmed()).endObject();
    return _postPublic(QStringLiteral("/v1/auth/verify-email"), body.take());
}

} // namespace halvo
