#pragma once
// What every area of the demo service answers with: the parts of a request it
// reads, its refusals in both languages, and its small record helpers.
#include "service_core/FakeAgentService.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace halvo::demo {

using Request = test::FakeAgentService::Request;
using Reply = test::FakeAgentService::Reply;

// The path's segment at the index ("/v1/agents/a-1" has "a-1" at 2).
QString pathSegment(const Request &request, int index);
// The session or guest token a request carries, or an empty text.
QString bearerToken(const Request &request);
QJsonObject bodyOf(const Request &request);
QString stringOf(const QJsonObject &object, const char *key);

bool inEnglish(const Request &request);
// The service's error body: the text in the request's language, with its German wording beside it.
Reply refusal(const Request &request, int status, const QString &german, const QString &english);
Reply notFound(const Request &request);
Reply checkDetails(const Request &request);
Reply badCode(const Request &request);
Reply ok();
// A signed-in request without a valid session.
Reply pleaseSignIn(const Request &request);

// The index of the record with this "id", or -1.
qsizetype indexById(const QList<QJsonObject> &records, const QString &id);
QJsonArray arrayOf(const QList<QJsonObject> &records);
// A chat message as the service sends it.
QJsonObject chatMessage(const QString &id, const QString &text, bool fromUser, const QString &createdAt);
// A moment in the service's form (UTC, with milliseconds).
QString isoOf(const QDateTime &moment);

// The service's clock for days, months and the agents' times.
QTimeZone berlin();
// The next time the agents' clock (Berlin) shows `time`, after `now`, in UTC.
QDateTime nextAt(const QDateTime &now, QTime time);
// Random bytes for salts, tokens and codes.
QByteArray randomBytes(int count);
// A fresh six-digit code, as the service mails them.
QString sixDigitCode();
// One of the service's own small pages in the browser (sign-in, Google
// consent), in the look of the app's answer to the browser.
Reply htmlPage(int status, const QString &title, const QString &body);

} // namespace halvo::demo
