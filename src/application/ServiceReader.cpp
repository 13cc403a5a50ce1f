/*
 * Sends requests for the account the workspace holds at that moment and discards the outcome if
 * the account has changed by the time it arrives. The reader's methods only pass copies of its two
 * pointers to request or listRequest, which choose how to send. Both end in forAccount, which
 * takes a snapshot of the account, builds the address, awaits the answer and compares the snapshot
 * with the workspace again.
 */
#include "application/ServiceReader.h"

#include "application/Errors.h"
#include "application/WorkspaceController.h"
#include "application/WorkspaceQueries.h"

namespace halvo {

namespace {

// The account a request is made for: what it is sent with and what must
// still hold when its answer arrives.
struct Account {
    // These three are kept exactly as the workspace stores them, so stillHeld can compare them
    // directly; origin is derived from the address and needs no comparison.
    std::optional<QString> address;
    std::optional<QString> token;
    std::optional<QString> userId;
    QUrl origin;
};

const Workspace *current(const QPointer<WorkspaceController> &workspace)
{
    // Null both when the controller is gone and when it has no workspace value, so callers need a
    // single test. The pointer is for immediate use, not for keeping across an await.
    return workspace && workspace->value() ? &*workspace->value() : nullptr;
}

std::optional<Account> accountOf(const QPointer<WorkspaceController> &workspace)
{
    const Workspace *value = current(workspace);
    // An address that cannot be read as an origin counts as no account, just like a missing token.
    if (!value || !hasToken(*value))
        return std::nullopt;
    const std::optional<QUrl> origin = AgentRuntime::readableOrigin(value->agentServiceUrl());
    if (!origin)
        return std::nullopt;
    return Account{value->agentServiceUrl(), value->apiToken(), value->apiUserId(), *origin};
}

bool stillHeld(const QPointer<WorkspaceController> &workspace, const Account &account)
{
    const Workspace *value = current(workspace);
    // A change in any one of the three is enough: the same user with a renewed token already makes
    // the answer stale.
    return value && value->agentServiceUrl() == account.address && value->apiToken() == account.token
        && value->apiUserId() == account.userId;
}

// Named remove because delete is a C++ keyword; request turns it into DELETE.
enum class Method { get, post, patch, remove };

// Sends a request for the workspace's account with `send` and hands back its
// answer while that account is still the workspace's. Everything is taken by
// value: the request outlives the reader that made it.
template <typename Answer, typename Send>
QCoro::Task<std::optional<Answer>> forAccount(QPointer<WorkspaceController> workspace,
                                              std::shared_ptr<const AgentRuntime> service, QString pathTemplate,
                                              QStringList ids, ServiceReader::Query query, Send send)
{
    // Copied before the request starts. Reading the workspace again afterwards would compare the
    // new account with itself and accept a stale answer.
    const std::optional<Account> account = accountOf(workspace);
    if (!account)
        throw signInFirst();
    if (!service)
        throw AgentRuntimeException();
    const QUrl address = AgentRuntime::serviceUrl(account->origin, pathTemplate, ids, query,
                                                  AgentRuntime::IdCheck::segment);
    std::optional<Answer> answer;
    // The failure is held back instead of thrown at once, so the account check below comes first
    // and a previous account's error is not shown to the next one.
    std::exception_ptr failure;
    try {
        answer = co_await send(*service, address, *account->token);
    } catch (const AgentRuntimeException &) {
        failure = std::current_exception();
    }
    // Neither the answer nor the failure belongs to the account that is there now.
    if (!stillHeld(workspace, *account))
        co_return std::nullopt;
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<std::optional<QJsonObject>> request(QPointer<WorkspaceController> workspace,
                                                std::shared_ptr<const AgentRuntime> service, Method method,
                                                QString pathTemplate, QStringList ids, ServiceReader::Query query,
                                                QByteArray body,
                                                std::optional<std::chrono::milliseconds> timeout = std::nullopt)
{
    // Captures by value, and forAccount keeps the lambda in its own frame, so method, body and
    // timeout last until the request ends.
    auto send = [method, body, timeout](const AgentRuntime &runtime, QUrl address, QString token) {
        // A GET leaves here, so a body or timeout given with it has no effect.
        if (method == Method::get)
            return runtime.getJson(std::move(address), std::move(token));
        JsonRequestOptions options;
        // PATCH and DELETE also go through postJson, told apart only by this method name; anything
        // else is sent as POST.
        options.method = method == Method::patch    ? QStringLiteral("PATCH")
                         : method == Method::remove ? QStringLiteral("DELETE")
                                                    : QStringLiteral("POST");
        options.timeout = timeout;
        return runtime.postJson(std::move(address), std::move(token), body, std::move(options));
    };
    // Not a coroutine itself: it returns forAccount's task directly, and the arguments are moved
    // into that task.
    return forAccount<QJsonObject>(std::move(workspace), std::move(service), std::move(pathTemplate), std::move(ids),
                                   std::move(query), std::move(send));
}

QCoro::Task<std::optional<JsonListAnswer>> listRequest(QPointer<WorkspaceController> workspace,
                                                       std::shared_ptr<const AgentRuntime> service,
                                                       QString pathTemplate, QStringList ids,
                                                       ServiceReader::Query query, QLatin1StringView key)
{
    auto send = [](const AgentRuntime &runtime, QUrl address, QString token) {
        return runtime.getJsonBytes(std::move(address), std::move(token));
    };
    // The raw bytes are fetched first, so an answer for a changed account is dropped before any of
    // it is parsed.
    const std::optional<QByteArray> answer = co_await forAccount<QByteArray>(
        std::move(workspace), std::move(service), std::move(pathTemplate), std::move(ids), std::move(query), send);
    if (!answer)
        co_return std::nullopt;
    // The key is a view that is used after the await, so its characters must outlive the request,
    // as those of a string literal do.
    co_return JsonListAnswer::read(*answer, key);
}

} // namespace

ServiceReader::ServiceReader(QPointer<WorkspaceController> workspace, std::shared_ptr<const AgentRuntime> service)
    : _workspace(std::move(workspace)), _service(std::move(service))
{
}

// Uses the same test a request starts with, but only for this moment: the account may be gone
// before a later request begins.
bool ServiceReader::signedIn() const { return accountOf(_workspace).has_value(); }

QCoro::Task<std::optional<QJsonObject>> ServiceReader::get(QString pathTemplate, QStringList ids, Query query) const
{
    return request(_workspace, _service, Method::get, std::move(pathTemplate), std::move(ids), std::move(query), {});
}

QCoro::Task<std::optional<JsonListAnswer>> ServiceReader::getList(QString pathTemplate, QStringList ids,
                                                                 QLatin1StringView key, Query query) const
{
    return listRequest(_workspace, _service, std::move(pathTemplate), std::move(ids), std::move(query), key);
}

QCoro::Task<std::optional<QJsonObject>> ServiceReader::post(QString pathTemplate, QStringList ids, QByteArray body,
                                                            std::optional<std::chrono::milliseconds> timeout) const
{
    // The empty braces are the query: post, patch and remove offer no query parameters, only a
    // body.
    return request(_workspace, _service, Method::post, std::move(pathTemplate), std::move(ids), {}, std::move(body),
                   timeout);
}

QCoro::Task<std::optional<QJsonObject>> ServiceReader::patch(QString pathTemplate, QStringList ids,
                                                             QByteArray body) const
{
    return request(_workspace, _service, Method::patch, std::move(pathTemplate), std::move(ids), {}, std::move(body));
}

QCoro::Task<std::optional<QJsonObject>> ServiceReader::remove(QString pathTemplate, QStringList ids,
                                                              QByteArray body) const
{
    return request(_workspace, _service, Method::remove, std::move(pathTemplate), std::move(ids), {},
                   std::move(body));
}

} // namespace halvo
