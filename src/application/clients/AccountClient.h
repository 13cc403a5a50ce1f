#pragma once
#include "application/clients/ServiceClient.h"

namespace halvo {

// The signed-in account as the service knows it, and the confirmation of its
// e-mail address.
class AccountClient : public ServiceClient {
public:
    using ServiceClient::ServiceClient;

    // The account: e-mail, whether it is confirmed, plan.
    QCoro::Task<std::optional<QJsonObject>> me() const;
    // Confirms the e-mail address with the code the service sent; without a
    // code the service sends a new one.
    QCoro::Task<std::optional<QJsonObject>> confirmEmail(std::optional<QString> code) const;
};

} // namespace halvo
