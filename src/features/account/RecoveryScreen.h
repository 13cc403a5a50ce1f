#pragma once
#include "design/TextBinding.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace halvo {

class AccountField;
class ThemedLabel;
class WorkspaceController;

// Confirming a new account's e-mail ("/verify?email=") or setting a new
// password ("/forgot"), both with a six-digit code the hosted service sends by
// e-mail. The page checks nothing itself: the service's answer decides, and
// its refusals show in the notice line.
class RecoveryScreen : public QWidget {
    Q_OBJECT
public:
    // Confirms at "/verify" (the address from "?email=", else the account's),
    // resets the password at "/forgot".
    RecoveryScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

    bool isVerifying() const { return _verify; }
    bool isBusy() const { return _busy; }
    // The notice line; none when it is empty.
    std::optional<QString> notice() const;

    static constexpr int codeLength = 6;

protected:
    // The first time it is shown, the keyboard goes to the first field that
    // still needs typing, so a desktop user can type at once.
    void showEvent(QShowEvent *event) override;

private:
    using Request = std::function<QCoro::Task<QJsonObject>()>;

    void _primary();
    void _secondary();
    // Runs one request: busy meanwhile, its failure (or `success`) in the
    // notice line. True when it succeeded and the page is still open.
    QCoro::Task<bool> _run(Request request, std::optional<Text> success);
    QCoro::Task<void> _confirm();
    QCoro::Task<void> _setPassword();
    void _setBusy(bool busy);
    void _setNotice(std::optional<Text> notice);
    void _go(const QString &location);

    QPointer<WorkspaceController> _controller;
    const bool _verify;
    bool _busy = false;
    bool _focused = false;

    AccountField *_email;
    AccountField *_code;
    AccountField *_newPassword = nullptr;
    ThemedLabel *_notice;
    QPushButton *_primaryButton;
    QPushButton *_secondaryButton;
    QPushButton *_later = nullptr;
};

} // namespace halvo
