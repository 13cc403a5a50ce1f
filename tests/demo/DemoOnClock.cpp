/*
 * Runs the demo service in the test's process and talks to it over real HTTP. The constructor
 * starts it on a clock read from `now`; `send` then makes one blocking request, and the login and
 * agent lookups are built on it. A failed request surfaces as empty values rather than an error.
 */
#include "DemoOnClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>

namespace halvo::test {

QJsonObject HttpAnswer::json() const
{
    // A body that is not a JSON object gives an empty object, so lookups on it yield empty
    // strings.
    return QJsonDocument::fromJson(body).object();
}

DemoOnClock::DemoOnClock(QDateTime start, bool moreAccounts) : now(std::move(start))
{
    demo::DemoOptions options;
    options.moreAccounts = moreAccounts;
    options.port = 0;
    options.wordDelayMs = 0;
    // Reads the member at each call, so assigning `now` moves the running service's clock; the
    // captured `this` must stay in place.
    options.now = [this] { return now; };
    service = std::make_unique<demo::DemoService>(options, _out);
}

QUrl DemoOnClock::origin() const
{
    return QUrl(service->origin());
}

HttpAnswer DemoOnClock::send(const QByteArray &method, const QString &path, const QJsonObject &body,
                             const QString &token, const QUrlQuery &query) const
{
    QUrl address(service->origin() + path);
    if (!query.isEmpty())
        address.setQuery(query);
    QNetworkRequest outgoing(address);
    outgoing.setRawHeader("accept-language", "en");
    if (!token.isEmpty())
        outgoing.setRawHeader("authorization", "Bearer " + token.toUtf8());
    QByteArray bytes;
    if (method != "GET") {
        outgoing.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    std::unique_ptr<QNetworkReply> reply(_network.sendCustomRequest(outgoing, method, bytes));
    // Waiting this way keeps the event loop turning, which the reply needs to finish. After 20
    // seconds the answer has status 0.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

QString DemoOnClock::demoToken() const
{
    const QJsonObject credentials{{QStringLiteral("email"), demo::DemoService::demoEmail()},
                                  {QStringLiteral("password"), demo::DemoService::demoPassword()}};
    return send("POST", QStringLiteral("/v1/auth/login"), credentials).json().value(u"token").toString();
}

QString DemoOnClock::agentId(const QString &token, const QString &name) const
{
    // With duplicate names the first agent listed wins.
    for (const QJsonValue &agent : send("GET", QStringLiteral("/v1/agents"), {}, token).json().value(u"agents").toArray())
        if (agent[u"name"].toString() == name)
            return agent[u"id"].toString();
    return {};
}

} // namespace halvo::test
