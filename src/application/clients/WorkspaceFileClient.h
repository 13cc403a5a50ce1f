#pragma once
#include "application/ServiceReader.h"

namespace halvo {

// An agent's workspace on the service: its folders, files and the tool calls
// that made them. Listings go through the reader (its rules hold); file
// bytes travel with a service address and token of their own, as a download
// or upload outlives the page that started it.
class WorkspaceFileClient {
public:
    explicit WorkspaceFileClient(ServiceReader reader) : _reader(std::move(reader)) {}

    // The entries of one folder ("" is the workspace's top).
    QCoro::Task<std::optional<QJsonObject>> list(QString agentId, QString folder) const;
    // The agent's tool calls, or only those of one run.
    QCoro::Task<std::optional<QJsonObject>> toolCalls(QString agentId, std::optional<QString> runId) const;
    // A text file's content, as a preview shows it.
    QCoro::Task<std::optional<QJsonObject>> content(QString agentId, QString path) const;

    // A file's bytes (at most AgentRuntime::maxDownloadBytes).
    static QCoro::Task<QByteArray> download(const AgentRuntime &runtime, std::optional<QUrl> origin, QString token,
                                            QString agentId, QString path);
    // Puts the bytes into the agent's "uploads" folder under `name`; the
    // answer names the path the service gave the file.
    static QCoro::Task<QJsonObject> upload(std::shared_ptr<const AgentRuntime> runtime, std::optional<QUrl> origin,
                                           QString token, QString agentId, QString name, QByteArray bytes);

private:
    ServiceReader _reader;
};

} // namespace halvo
