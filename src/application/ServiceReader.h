#pragma once
// The service requests for what the workspace does not keep: an agent's
// files, memories, schedules, permissions, credentials and tool groups, the
// calendar, usage, notifications. Screens reach them through the typed
// clients in application/clients, one per area, which build on this reader.
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/JsonListAnswer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace halvo {

class WorkspaceController;

// Reads (and small writes) against the workspace's own service, with its
// token. A path is a template whose "{}" slots take the ids in order, each
// percent-encoded as one path segment whatever it holds ("." and ".." are
// refused before anything is sent).
//
// An answer counts only for the account that asked: when the workspace's
// service address, token or user changed while a request ran (a sign-out,
// another sign-in), its answer and its failure are dropped and the caller
// gets none, never the previous account's data.
//
// A reader is a small value: copy it freely; a request runs on by itself
// once started, also when the reader that started it is gone. Failures are
// AgentRuntimeExceptions; without an account the request fails with "Please
// sign in first." before anything is sent.
class ServiceReader {
public:
    using Query = QList<std::pair<QString, QString>>;

    ServiceReader(QPointer<WorkspaceController> workspace, std::shared_ptr<const AgentRuntime> service);

    // The workspace has a token for a readable service address (also a guest's).
    bool signedIn() const;

    // GET; the answer must be a JSON object.
    QCoro::Task<std::optional<QJsonObject>> get(QString pathTemplate, QStringList ids = {}, Query query = {}) const;
    // GET of an answer that holds one long list under `key` (a literal),
    // checked as strictly as get's, its entries read only when asked for.
    QCoro::Task<std::optional<JsonListAnswer>> getList(QString pathTemplate, QStringList ids, QLatin1StringView key,
                                                       Query query = {}) const;
    // POST, PATCH and DELETE with a JSON body (written with JsonWriter);
    // the answer must be a JSON object. A POST may wait longer (or shorter)
    // than the client's default when given `timeout`.
    QCoro::Task<std::optional<QJsonObject>> post(QString pathTemplate, QStringList ids,
                                                 QByteArray body = AgentRuntime::emptyJsonBody(),
                                                 std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
    QCoro::Task<std::optional<QJsonObject>> patch(QString pathTemplate, QStringList ids, QByteArray body) const;
    QCoro::Task<std::optional<QJsonObject>> remove(QString pathTemplate, QStringList ids,
                                                   QByteArray body = AgentRuntime::emptyJsonBody()) const;

private:
    QPointer<WorkspaceController> _workspace;
    std::shared_ptr<const AgentRuntime> _service;
};

} // namespace halvo
