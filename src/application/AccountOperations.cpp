// Who the user is: sign-in and registration, the opened session, sign-out,
// password and account changes, and the account requests that need no sign-in.
#include "application/AccountOperations.h"

#include "application/ConversationOperations.h"
#include "application/GuestOperations.h"
#include "application/WorkspaceController.h"
#include "application/WorkspaceQueries.h"

#include "domain/JsonWriter.h"
#include "data/store/WorkspaceRepository.h"
#include "data/guest/GuestApi.h"
#include "l10n/Language.h"

#include <stdexcept>

namespace halvo {

namespace {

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
    // A text can be refused in two ways, by an exception or by an empty result. Both become an
    // ArgumentError here, so callers handle one kind of error for a bad address.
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
    // The token, user id, service address and agents fall back to their defaults too, so a caller
    // sets whatever should outlive the change after this call.
    Workspace::Data data;
    data.appearance = previous.appearance();
    data.language = previous.language();
    data.avatarPresets = previous.avatarPresets();
    data.hasSeenWelcome = true;
    return data;
}

} // namespace

AccountOperations::AccountOperations(WorkspaceController &controller) : ControllerArea(controller) {}

// --- Sign-in and registration ---------------------------------------------

QCoro::Task<void> AccountOperations::authenticateAccount(QString email, QString name, QString password,
                                                           bool registering, QString serviceAddress)
{
    // The arguments are captured by value because the queued job may run after this call has
    // returned.
    return _serial<void>([this, email, name, password, registering, serviceAddress] {
        // Captured by the function below, which _authenticate calls only after an earlier wait;
        // the sign-in then uses the runtime fetched here.
        const auto runtime = _runtimeHandle();
        return _authenticate(
            [runtime, email, name, password, registering](QUrl origin) {
                return runtime->authenticate(origin, email, name, password, registering);
            },
            registering, serviceAddress);
    });
}

QCoro::Task<void> AccountOperations::authenticateSocial(SocialCredential credential, QString serviceAddress)
{
    return _serial<void>([this, credential, serviceAddress] {
        const auto runtime = _runtimeHandle();
        // With false for registering, a social sign-in always goes on to _openSession, even for an
        // account that is new to the service.
        return _authenticate(
            [runtime, credential](QUrl origin) { return runtime->authenticateSocial(origin, credential); }, false,
            serviceAddress);
    });
}

QCoro::Task<void> AccountOperations::_authenticate(std::function<QCoro::Task<AccountSession>(QUrl origin)> signIn,
                                                     bool registering, QString serviceAddress)
{
    // Each wait may outlast the controller. The guarded pointer goes null then and is checked
    // after a wait before this object is touched again.
    QPointer<WorkspaceController> self(&controller());
    _refuseWhileReplying();
    const Workspace previous = _current();
    const QUrl origin = typedOrigin(serviceAddress);
    const QString originText = origin.toString();
    // Compares the parsed origin with the stored one, not the text as typed. _openSession needs
    // the answer to decide whether the chats on this device may stay.
    const bool sameService = previous.agentServiceUrl() == originText;
    const auto repository = _repository();

    co_await repository->preserve(previous);
    throwIfGone(self);
    // Parked before the request: a guest's chats must survive whatever the
    // sign-in does to the workspace.
    if (previous.guest())
        GuestOperations::of(controller())._parkGuestChats(previous);

    // A refused sign-in leaves the method here: neither forgetAccount nor _store is reached, so
    // the previous workspace stays the current one.
    const AccountSession session = co_await signIn(origin);
    throwIfGone(self);
    co_await repository->forgetAccount(origin);
    throwIfGone(self);

    if (!registering) {
        co_await _openSession(previous, origin, session, sameService);
        co_return;
    }

    // A new account confirms its e-mail before its first sign-in, so the
    // session the registration handed out is not kept.
    const QUrl revokeUrl = AgentRuntime::serviceUrl(origin, u"/v1/auth/revoke");
    // A failure here leaves the method before the workspace below is stored.
    co_await _runtime().postJson(revokeUrl, session.token, AgentRuntime::emptyJsonBody());
    throwIfGone(self);
    // Neither a token nor a user id is set, so the result is signed out but still holds the
    // address, e-mail and name for the first real sign-in.
    Workspace::Data data = keptSettings(previous);
    data.agentServiceUrl = originText;
    data.accountEmail = session.email;
    data.profileName = session.name;
    Workspace registered(std::move(data));
    co_await _store(std::move(registered));
    // The workspace is stored by now, so a vanished controller is no error any more; only the
    // connection state is left unset.
    if (!self)
        co_return;
    _connection(ServiceConnection::signedOut);
}

// Builds the signed-in workspace twice: first from the session alone, then from what the service
// answers for it. The answer is stored when there is one; the first version is the fallback, and
// only after a guest import.
QCoro::Task<void> AccountOperations::_openSession(Workspace previous, QUrl origin, AccountSession session,
                                                    bool sameService)
{
    QPointer<WorkspaceController> self(&controller());
    Workspace::Data data;
    // Both must match, since a user id means something only within its own service. Id 7 at
    // another address is another person and starts from the kept settings.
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

    // Decides two things below: whether onboarding counts as done, and whether a failed fetch is
    // tolerated.
    bool imported = false;
    try {
        const GuestStore store = GuestOperations::of(controller())._guestStore();
        imported = co_await importGuestChats(store, guestApi(), origin, session.token);
    } catch (...) {
        // The chats stay parked; the next sign-in tries again.
    }
    // Kept outside the try block, where the catch-all would swallow the exception that ends the
    // work of a vanished controller.
    throwIfGone(self);
    // Overrides the flag taken from the session; without an import the session's own value stands.
    if (imported)
        data.onboardingCompleted = true;
    Workspace signedIn(std::move(data));

    std::optional<Workspace> fetched;
    try {
        // The workspace passed in carries the new token but is not stored yet, so a failure that
        // is thrown on leaves the previous workspace in place.
        fetched = co_await _withRemote(signedIn);
    } catch (const AgentRuntimeException &e) {
        // The imported chats are on the service now and gone from the guest
        // file. Dropping the session here would leave the guest workspace,
        // and the next attempt would park and import the same chats again.
        if (!imported)
            throw;
        throwIfGone(self);
        // Reports the failed fetch. As fetched stays empty, the connected state at the end is not
        // set over it.
        _connectionError(e);
    }
    throwIfGone(self);
    Workspace opened = fetched.value_or(signedIn);
    co_await _store(std::move(opened));
    if (!self)
        co_return;
    // Follows the store, so a store that throws leaves the cursors of the workspace that is still
    // current.
    ConversationOperations::of(controller())._forgetOlderCursors();
    if (fetched)
        _connection(ServiceConnection::connected);
}

// --- Leaving an account ---------------------------------------------------

QCoro::Task<void> AccountOperations::signOut()
{
    return _serial<void>([this] { return _signOut(); });
}

QCoro::Task<void> AccountOperations::_signOut()
{
    QPointer<WorkspaceController> self(&controller());
    _refuseWhileReplying();
    const Workspace workspace = _current();
    const auto repository = _repository();

    if (workspace.agentServiceUrl() && hasToken(workspace)) {
        const auto origin = AgentRuntime::readableOrigin(workspace.agentServiceUrl());
        if (!origin)
            throw ArgumentError(enterAddress());
        // The token is revoked before anything local goes. Any failure but a 401 ends the sign-out
        // with the user still signed in, so a token the service may still accept is not dropped
        // unrevoked.
        try {
            const QUrl revokeUrl = AgentRuntime::serviceUrl(*origin, u"/v1/auth/revoke");
            co_await _runtime().postJson(revokeUrl, *workspace.apiToken(), AgentRuntime::emptyJsonBody());
        } catch (const AgentRuntimeException &e) {
            // An expired token is as good as revoked.
            if (e.status() != 401)
                throw;
        }
        throwIfGone(self);
        co_await repository->preserve(workspace);
        throwIfGone(self);
        co_await repository->forgetAccount(*origin);
        throwIfGone(self);
    }

    // The address and e-mail are carried over for the next sign-in; the token is not, which is
    // what makes this workspace signed out.
    Workspace::Data data = keptSettings(workspace);
    data.agentServiceUrl = workspace.agentServiceUrl();
    data.accountEmail = workspace.accountEmail();
    Workspace signedOut(std::move(data));
    co_await _storeSignedOut(std::move(signedOut));
}

QCoro::Task<void> AccountOperations::changePassword(QString currentPassword, QString newPassword)
{
    // Neither queued nor refused during a reply: the workspace is read once and nothing is stored
    // afterwards.
    const Workspace workspace = _current();
    // A missing token and an unreadable address both give no origin, so both are reported as not
    // being signed in.
    const auto origin = hasToken(workspace) ? AgentRuntime::readableOrigin(workspace.agentServiceUrl()) : std::nullopt;
    if (!origin)
        throw StateError(notSignedIn());
    JsonWriter body;
    body.beginObject().field(u"currentPassword", currentPassword).field(u"newPassword", newPassword).endObject();
    const auto runtime = _runtimeHandle();
    const QUrl passwordUrl = AgentRuntime::serviceUrl(*origin, u"/v1/account/password");
    // Nothing of this object is used after the wait, so no guarded pointer is needed here.
    co_await runtime->postJson(passwordUrl, *workspace.apiToken(), body.take());
}

QCoro::Task<void> AccountOperations::deleteAccount(QString email)
{
    return _serial<void>([this, email] { return _deleteAccount(email); });
}

QCoro::Task<void> AccountOperations::_deleteAccount(QString email)
{
    QPointer<WorkspaceController> self(&controller());
    _refuseWhileReplying();
    const Workspace workspace = _current();
    const auto origin = hasToken(workspace) ? AgentRuntime::readableOrigin(workspace.agentServiceUrl()) : std::nullopt;
    if (!origin)
        throw StateError(notSignedIn());
    const auto repository = _repository();

    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).endObject();
    const QUrl accountUrl = AgentRuntime::serviceUrl(*origin, u"/v1/account");
    // The service comes first: if it refuses, the exception leaves the account on this device as
    // it was.
    co_await _runtime().deleteJson(accountUrl, *workspace.apiToken(), body.take());
    throwIfGone(self);
    // No preserve call comes before this, unlike in _signOut: the account is already gone from the
    // service.
    co_await repository->forgetAccount(*origin);
    throwIfGone(self);

    Workspace::Data data = keptSettings(workspace);
    // Only the address is carried over. The e-mail, which a sign-out keeps, no longer belongs to
    // an account.
    data.agentServiceUrl = workspace.agentServiceUrl();
    Workspace signedOut(std::move(data));
    co_await _storeSignedOut(std::move(signedOut));
}

// The shared end of signing out and deleting. The caller must have left the token out already,
// since it is not checked here.
QCoro::Task<void> AccountOperations::_storeSignedOut(Workspace workspace)
{
    QPointer<WorkspaceController> self(&controller());
    co_await _store(std::move(workspace));
    if (!self)
        co_return;
    ConversationOperations::of(controller())._forgetOlderCursors();
    _connection(ServiceConnection::signedOut);
}

// --- Requests without a sign-in -------------------------------------------

QUrl AccountOperations::_accountBase() const
{
    // The built-in address is used rather than the workspace's, so these requests work before a
    // service was entered and are not redirected by one the user typed.
    if (const auto origin = AgentRuntime::readableOrigin(controller().builtInServiceAddress()))
        return *origin;
    throw ArgumentError(enterAddress());
}

QCoro::Task<QJsonObject> AccountOperations::_postPublic(QString path, QByteArray body)
{
    // In a coroutine the ArgumentError for a missing address is held by the task and thrown when
    // that is awaited, not at the call.
    const QUrl base = _accountBase();
    const auto runtime = _runtimeHandle();
    co_return co_await runtime->postPublic(base, path, std::move(body));
}

// Not a coroutine itself: it returns the task of _postPublic, whose by-value parameters own the
// path and body while the request runs. The three requests below work the same way.
QCoro::Task<QJsonObject> AccountOperations::requestPasswordReset(QString email)
{
    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).endObject();
    return _postPublic(QStringLiteral("/v1/auth/forgot"), body.take());
}

QCoro::Task<QJsonObject> AccountOperations::resendVerification(QString email)
{
    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).endObject();
    return _postPublic(QStringLiteral("/v1/auth/resend-code"), body.take());
}

QCoro::Task<QJsonObject> AccountOperations::resetPassword(QString email, QString code, QString password)
{
    JsonWriter body;
    // The address and code lose stray spaces from typing or pasting. The password goes out
    // untouched, as spaces may belong to it.
    body.beginObject()
        .field(u"email", email.trimmed())
        .field(u"code", code.trimmed())
        .field(u"password", password)
        .endObject();
    return _postPublic(QStringLiteral("/v1/auth/reset"), body.take());
}

QCoro::Task<QJsonObject> AccountOperations::verifyEmail(QString email, QString code)
{
    JsonWriter body;
    body.beginObject().field(u"email", email.trimmed()).field(u"code", code.trimmed()).endObject();
    return _postPublic(QStringLiteral("/v1/auth/verify-email"), body.take());
}

} // namespace halvo
