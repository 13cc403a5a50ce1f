#pragma once
#include "application/ControllerArea.h"
#include "data/signin/SocialCredential.h"
#include "domain/AccountSession.h"
#include "domain/Workspace.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace halvo {

// Who the user is: sign-in and registration, the opened session, sign-out,
// password and account changes, and the account requests that need no
// sign-in. The operations that replace the account refuse while a reply
// streams.
class AccountOperations : public ControllerArea {
    Q_OBJECT
public:
    explicit AccountOperations(WorkspaceController &controller);
    static AccountOperations &of(WorkspaceController &controller) { return ControllerArea::of<AccountOperations>(controller); }

    QCoro::Task<void> authenticateAccount(
        QString email, QString name, QString password, bool registering, QString serviceAddress);
    QCoro::Task<void> authenticateSocial(SocialCredential credential, QString serviceAddress);
    QCoro::Task<void> signOut();
    QCoro::Task<void> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<void> deleteAccount(QString email);

    // Requests that need no sign-in; they always go to the hosted service.
    QCoro::Task<QJsonObject> requestPasswordReset(QString email);
    QCoro::Task<QJsonObject> resendVerification(QString email);
    QCoro::Task<QJsonObject> resetPassword(QString email, QString code, QString password);
    QCoro::Task<QJsonObject> verifyEmail(QString email, QString code);

private:
    QCoro::Task<void> _authenticate(
        std::function<QCoro::Task<AccountSession>(QUrl origin)> signIn, bool registering, QString serviceAddress);
    QCoro::Task<void> _openSession(Workspace previous, QUrl origin, AccountSession session, bool sameService);
    QCoro::Task<void> _signOut();
    QCoro::Task<void> _deleteAccount(QString email);
    // Stores the workspace an account left behind and shows the user signed out.
    QCoro::Task<void> _storeSignedOut(Workspace workspace);
    QUrl _accountBase() const;
    QCoro::Task<QJsonObject> _postPublic(QString path, QByteArray body);
};

} // namespace halvo
