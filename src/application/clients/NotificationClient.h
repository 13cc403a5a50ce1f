#pragma once
#include "application/ServiceReader.h"

namespace halvo {

// The account's notices on the service (the reader's rules hold).
class NotificationClient {
public:
    explicit NotificationClient(ServiceReader reader) : _reader(std::move(reader)) {}

    QCoro::Task<std::optional<QJsonObject>> list() const;
    // Marks the notice read; the answer names the agent whose chat it opens.
    QCoro::Task<std::optional<QJsonObject>> open(QString noticeId) const;

private:
    ServiceReader _reader;
};

} // namespace halvo
