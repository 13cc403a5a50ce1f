/*
 * Turns a sign-in coroutine and a network reply into plain shared records that a test can poll
 * while the event loop turns. In both, done is set last, so the other fields are final once it is
 * true.
 */
#pragma once
#include "data/signin/SocialCredential.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>

namespace halvo::test {

// How one sign-in ended, filled in as the coroutine completes.
struct SignInOutcome {
    bool done = false;
    bool failed = false; // SocialSignInException
    // Empty after a cancellation as well as after a failure; failed tells them apart.
    std::optional<SocialCredential> credential;
};

// Both parameters are taken by value, so the coroutine keeps them alive after its caller returns.
inline QCoro::Task<void> collect(QCoro::Task<std::optional<SocialCredential>> signIn,
                                 std::shared_ptr<SignInOutcome> outcome)
{
    try {
        outcome->credential = co_await signIn;
    } catch (const SocialSignInException &) {
        outcome->failed = true;
    }
    outcome->done = true;
}

// One answer from the loopback server, as a browser would read it.
struct PageAnswer {
    bool done = false;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

inline std::shared_ptr<PageAnswer> watch(QNetworkReply *reply)
{
    auto answer = std::make_shared<PageAnswer>();
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answer] {
        // Reads as 0 when no HTTP answer arrived.
        answer->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer->contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer->body = reply->readAll();
        answer->done = true;
        // Deletion is deferred because this runs inside the reply's own signal.
        reply->deleteLater();
    });
    return answer;
}

} // namespace halvo::test
