#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// An agent's workspace on the service: its folders, files and the tool calls
// that made them. Listings go through the reader; file bytes travel with the
// service address and token the caller gives.
class WorkspaceFileClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // The entries of one folder ("" is the workspace's top).
    QCoro::Task<std::optional<QJsonObject>> list(QString agentId, QString folder) const;
    // The agent's tool "calls", or only those of one run.
    QCoro::Task<std::optional<JsonListAnswer>> toolCalls(QString agentId, std::optional<QString> runId) const;
    // A text file's content, as a preview shows it.
    QCoro::Task<std::optional<QJsonObject>> content(QString agentId, QString path) const;

    // A file's bytes (at most AgentRuntime::maxDownloadBytes).
    static QCoro::Task<QByteArray> download(const AgentRuntime &runtime, std::optional<QUrl> origin, QString token,
                                            QString agentId, QString path);
    // Puts the bytes into the agent's "uploads" folder under `name`; the
    // answer names the path the service gave the file.
    static QCoro::Task<QJsonObject> upload(std::shared_ptr<const AgentRuntime> runtime, std::optional<QUrl> origin,
                                           QString token, QString agentId, QString name, QByteArray bytes);
};

} // namespace halvo
