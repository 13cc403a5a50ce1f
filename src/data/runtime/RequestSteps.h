#pragma once
// The steps every request of the service client is made of. Transport
// failures (no connection, a time-out, a broken connection) are thrown as
// TransportError so each operation can turn them into its own failure.
#include "data/runtime/HttpExchange.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QCoroTask>

#include <chrono>
#include <optional>

namespace halvo::requests {

using std::chrono::milliseconds;

// A request with "accept-language" and, when a token is given, "authorization".
QNetworkRequest make(const QUrl &url, const std::optional<QString> &token);
// Marks the body as UTF-8 JSON with its length.
void setJsonBody(QNetworkRequest &request, const QByteArray &body);

// Waits for the connection, then for the response head, each within its own time.
QCoro::Task<void> awaitHead(HttpExchange &exchange, milliseconds connect, milliseconds head);
// The largest answer that is not a file (16 MiB): a larger one is as
// unreadable as a malformed one, and reading it stops there.
inline constexpr qint64 maxAnswerBytes = 16'777'216;

// Reads the whole body within `total`. More than `maxBytes` throws the empty
// failure as soon as that much has arrived.
QCoro::Task<QByteArray> readWhole(HttpExchange &exchange, milliseconds total, qint64 maxBytes = maxAnswerBytes);
// The next chunk as the connection delivers it, waiting at most `gap` for it;
// none at the regular end of the body.
QCoro::Task<std::optional<QByteArray>> nextChunk(HttpExchange &exchange, milliseconds gap);

// The body as text; malformed UTF-8 (also a body that ends inside a
// character) throws the empty failure.
QString strictText(const QByteArray &body);

bool isSuccess(int status);
// The MIME type of a Content-Type header names JSON.
bool namesJson(const QByteArray &contentType);

} // namespace halvo::requests
