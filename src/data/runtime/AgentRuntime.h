#pragma once
#include "data/runtime/AgentRuntimeException.h"
#include "data/runtime/RunStep.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace halvo {

class Agent;
struct AccountSession;
struct SocialCredential;
struct AgentTurn; // data/runtime/AgentTurn.h

// How long each phase of a request may take. The defaults are the service
// client's real limits; tests pass short ones.
struct AgentRuntimeTimeouts {
    using ms = std::chrono::milliseconds;
    ms connect{8'000};
    ms getJson{15'000};      // getJson: to the head, then again for the body
    ms jsonRequest{20'000};  // postJson family default: to the head, then again for the body
    ms bytesHead{30'000};    // getBytes: to the head
    ms bytesGap{90'000};     // getBytes: between two chunks of the body
    ms uploadHead{120'000};  // putBytes: to the head
    ms uploadBody{120'000};  // putBytes: the whole answer body
    ms streamHead{30'000};   // chat turn: to the head
    ms streamGap{60'000};    // chat turn: between chunks; also the whole error body and JSON answer
    ms replay{15'000};       // runEvents: to the head, then again for the body
};

// The options of a chat turn besides its required arguments.
struct TurnOptions {
    QStringList tools = {};
    QStringList attachments = {};
    QStringList files = {};
    bool voice = false;
    // Called with the whole reply text so far after each piece; the stream is
    // read on only once the returned task has completed.
    std::function<QCoro::Task<void>(const QString &textSoFar)> onDelta = {};
};

// The options of a JSON request.
struct JsonRequestOptions {
    QString method = QStringLiteral("POST"); // "POST", "PATCH" or "DELETE"; anything else sends POST
    std::optional<std::chrono::milliseconds> timeout = std::nullopt; // none: the client's default (20 s)
};

// The one HTTP client of the agent service. It keeps no state of its own:
// every request opens and closes its own connection and sends the app
// language and, where given, the bearer token. Only the open reply streams are
// remembered (program-wide, by client key) so that `stop` can end them.
// Every failure from the service is an AgentRuntimeException. A request may
// outlive the client object that started it (a reply stream of a controller
// that was closed): each operation copies what it needs of the client before
// its first wait.
class AgentRuntime {
public:
    explicit AgentRuntime(AgentRuntimeTimeouts timeouts = {});

    const AgentRuntimeTimeouts &timeouts() const { return _timeouts; }

    // --- Addresses -------------------------------------------------------

    // Turns a typed service address into its origin (scheme, host and port).
    // None for a blank text; throws std::invalid_argument (message: the
    // check-address sentence in the current language) for anything else that
    // is not an http or https address with a host.
    static std::optional<QUrl> parseAgentServiceUrl(const QString &text);

    // The origin of a stored service address: none when it is missing, blank,
    // or not one parseAgentServiceUrl accepts (the file may hold any text).
    static std::optional<QUrl> readableOrigin(const std::optional<QString> &address);

    // What serviceUrl asks of the ids it puts into a path.
    enum class IdCheck {
        idRule,  // the id rule below
        segment, // any text that stays one segment: not empty, "." or ".."
    };

    // Builds every service URL: the origin, then `pathTemplate` in which each
    // "{}" is replaced, in order, by the next of `ids` percent-encoded as one
    // path segment, then the query with every value encoded ("+", "&", "#"
    // arrive intact). Each id must pass `check`, and the origin must be
    // there; otherwise this throws the empty failure, so neither an unsafe id
    // nor a missing origin ever reaches an address.
    static QUrl serviceUrl(const std::optional<QUrl> &origin, QStringView pathTemplate, const QStringList &ids = {},
                           const QList<std::pair<QString, QString>> &query = {}, IdCheck check = IdCheck::idRule);

    // The id rule for ids from the service that go into a path or query:
    // 1 to 80 characters, none of "/", "?", "&", space or line feed, and
    // neither "." nor "..".
    static bool safeId(const QString &id);

    // --- JSON requests ---------------------------------------------------
    // Bodies are encoded JSON objects (written with JsonWriter, so their key
    // order holds).

    // The body of a request that sends nothing: an empty JSON object.
    static QByteArray emptyJsonBody() { return QByteArrayLiteral("{}"); }

    // GET; success is status 200 with a JSON object.
    QCoro::Task<QJsonObject> getJson(QUrl address, QString token) const;
    // GET with getJson's rules up to the answer, whose bytes come back unread
    // for a reader that checks them as strictly (JsonListAnswer).
    QCoro::Task<QByteArray> getJsonBytes(QUrl address, QString token) const;
    // POST (or PATCH/DELETE, see JsonRequestOptions); success is 2xx with a JSON object.
    QCoro::Task<QJsonObject> postJson(QUrl address, std::optional<QString> token, QByteArray jsonBody,
                                      JsonRequestOptions options = {}) const;
    QCoro::Task<QJsonObject> deleteJson(QUrl address, QString token,
                                        QByteArray jsonBody = emptyJsonBody()) const;
    // POST without a token to `base` with its path replaced by `path`.
    QCoro::Task<QJsonObject> postPublic(QUrl base, QString path, QByteArray jsonBody) const;

    // --- Files -----------------------------------------------------------

    // The largest file getBytes takes (64 MiB).
    static constexpr qint64 maxDownloadBytes = 67'108'864;

    // GET a file: status 200, a content type that does not name JSON, at most maxDownloadBytes.
    QCoro::Task<QByteArray> getBytes(QUrl address, QString token) const;
    // PUT the bytes; success is status 201 with a JSON object. Failures carry
    // the service's "error" text unfiltered, and no status.
    QCoro::Task<QJsonObject> putBytes(QUrl address, QString token, QByteArray bytes) const;

    // --- Agents and sign-in ---------------------------------------------

    QCoro::Task<Agent> patchAgent(QUrl origin, QString token, Agent agent) const;
    QCoro::Task<Agent> createRemoteAgent(QUrl origin, QString token, Agent agent) const;
    QCoro::Task<AccountSession> authenticate(QUrl origin, QString email, QString name, QString password,
                                             bool registering) const;
    QCoro::Task<AccountSession> authenticateSocial(QUrl origin, SocialCredential credential) const;

    // --- Chat turns ------------------------------------------------------

    // Sends one chat message and reads the reply stream (or a single JSON
    // answer). While it runs, the connection is known under `clientKey` (when
    // not empty) so `stop` can end it.
    QCoro::Task<AgentTurn> conversationTurn(QUrl origin, QString clientKey, QString conversationId, QString text,
                                            QString token, TurnOptions options = {}) const;
    // Replays a run's events after `lastEventId` (all of them when none or empty).
    QCoro::Task<QList<RunStep>> runEvents(std::optional<QString> lastEventId, QUrl origin, QString runId,
                                          QString token) const;

    // Closes the open reply stream under the key at once, if there is one;
    // that turn then fails as a broken stream.
    static void stop(const QString &clientKey);
    // Whether a reply stream is open under the key.
    static bool isLive(const QString &clientKey);

    // --- Formats (also used by tests and the controller) -----------------

    // The turn request body, with its filters and key order.
    static QByteArray conversationBody(const QStringList &attachments, const QString &clientKey,
                                       const QStringList &files, const QString &text, const QStringList &tools,
                                       bool voice);
    // The failure of a non-successful answer: the known service text (if
    // any), status, run id and retry seconds from the error body.
    static AgentRuntimeException limitFailure(int status, const QString &bodyText);
    // Every event of a whole event-stream text, in order.
    static QList<RunStep> parseSse(const QString &text);
    // The turn JSON read into a turn; none when it fits none of the three
    // forms. Throws std::runtime_error when a field has a type that breaks
    // the turn (a "dreamMemory" that is not a string).
    static std::optional<AgentTurn> turnFromJson(const QJsonValue &json);
    // A string that is not empty after trimming, trimmed; else none.
    static std::optional<QString> _string(const QJsonValue &value);

private:
    AgentRuntimeTimeouts _timeouts;
};

// The client with its real time-outs, for callers that keep none of their own.
const AgentRuntime &agentRuntime();

} // namespace halvo
