#pragma once
#include "application/clients/ServiceClient.h"

#include <chrono>

namespace halvo {

// An agent's credentials on the service: the keys and accounts it may use,
// its mailbox among them. Bodies come from the editors, which know each
// provider's fields.
class CredentialClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // The answer holds "credentials".
    QCoro::Task<std::optional<QJsonObject>> list(QString agentId) const;
    // Adds a credential, or replaces one the agent has.
    QCoro::Task<std::optional<QJsonObject>> save(QString agentId, QByteArray body) const;
    QCoro::Task<std::optional<QJsonObject>> revoke(QString agentId, QString credentialId) const;

    // The service tries the mailbox's servers before it answers, which may
    // take longer than a plain write: hence the time-out of its own.
    QCoro::Task<std::optional<QJsonObject>> connectMailbox(QString agentId, QByteArray body,
                                                           std::chrono::milliseconds timeout) const;
    QCoro::Task<std::optional<QJsonObject>> disconnectMailbox(QString agentId) const;

    // Starts the Google sign-in for the agent; the answer holds where the
    // user signs in.
    QCoro::Task<std::optional<QJsonObject>> startGoogle(QString agentId) const;
    // Gives the agent the Google connection another agent has.
    QCoro::Task<std::optional<QJsonObject>> copyGoogle(QString agentId, QString fromAgentId) const;
};

} // namespace halvo
