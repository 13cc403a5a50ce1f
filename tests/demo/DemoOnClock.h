#pragma once
// The demo service inside the test, on a clock of the test's own and with
// replies that stream at once, spoken to over HTTP as any client would.
#include "demo_service/DemoService.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace halvo::test {

struct HttpAnswer {
    int status = 0; // 0: no answer in time
    QByteArray body;
    QJsonObject json() const;
};

class DemoOnClock {
public:
    explicit DemoOnClock(QDateTime start = QDateTime(QDate(2027, 1, 16), QTime(11, 0), Qt::UTC),
                         bool moreAccounts = false);
    DemoOnClock(const DemoOnClock &) = delete;
    DemoOnClock &operator=(const DemoOnClock &) = delete;

    QUrl origin() const;
    // One request; every method but GET carries `body` as JSON.
    HttpAnswer send(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                    const QString &token = {}, const QUrlQuery &query = {}) const;
    // A fresh session of the demo account.
    QString demoToken() const;
    // The id of the account's agent with this name, or an empty text.
    QString agentId(const QString &token, const QString &name) const;

    QDateTime now; // the service's clock: a test moves it
    QString printed; // what the service printed, its codes among it
    std::unique_ptr<demo::DemoService> service;

private:
    QTextStream _out{&printed};
    mutable QNetworkAccessManager _network;
};

} // namespace halvo::test
