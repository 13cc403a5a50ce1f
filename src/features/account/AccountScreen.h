#pragma once
#include "data/signin/SocialProvider.h"
#include "design/TextBinding.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QPushButton;

namespace halvo {

class AccountField;
class AppleSignInButton;
class GlyphButton;
class ProgressRing;
class SocialSignIn;
class ThemedLabel;
class WorkspaceController;

// Signing in ("/login") and registering ("/register") with e-mail and
// password, or through the browser with Apple or Google. Every request goes to
// the built-in hosted service. The form checks its fields only when it is
// submitted; the passwords go to the controller and nowhere else.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    // Registers at "/register", signs in at "/login"; "?registered=1" says the
    // user comes straight from a registration or its confirmation (only the
    // introduction differs). The browser sign-in is the context's.
    AccountScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

    bool isRegistering() const { return _registering; }
    bool isBusy() const { return _busy; }
    // The line under the form that tells how the last request went; none when empty.
    std::optional<QString> errorText() const;

protected:
    // The first time it is shown, the keyboard goes to the first field that
    // still needs typing, so a desktop user can type at once.
    void showEvent(QShowEvent *event) override;

private:
    void _back();
    void _submit();
    QCoro::Task<void> _authenticate();
    QCoro::Task<void> _socialSignIn(SocialProvider provider);
    // Leaves the page for the chat list, or for the first agent's set-up.
    void _goToApp();
    void _setBusy(bool busy);
    void _setError(std::optional<Text> error);
    void _setPasswordShown(bool shown);
    bool _validate();

    // Replaces the location, when the page is still in a window with a router.
    void _go(const QString &location);

    QPointer<WorkspaceController> _controller;
    std::shared_ptr<const SocialSignIn> _social;
    const bool _registering;
    const QString _serviceAddress;
    bool _busy = false;
    bool _focused = false;

    AccountField *_name = nullptr;
    AccountField *_email;
    AccountField *_password;
    GlyphButton *_showPassword;
    AccountField *_repeat = nullptr;
    QCheckBox *_consent = nullptr;
    ThemedLabel *_consentError = nullptr;
    ThemedLabel *_error;
    QPushButton *_submitButton;
    Text _submitLabel;
    ProgressRing *_submitRing;
    AppleSignInButton *_apple = nullptr;
    QPushButton *_google = nullptr;
    QPushButton *_forgot = nullptr;
    QPushButton *_switchMode;
    QPushButton *_guest;
};

} // namespace halvo
