/*
 * Runs the two pages that work with an e-mailed code: confirming an address and setting a new
 * password. The route picks the form once, and _primary and _secondary choose the request from it.
 * Each request is packed into a callable that holds copies of the inputs and a guarded controller
 * pointer, then handed to _run, which does the busy state, the notice and the error texts for all
 * of them. _run answers true when the request succeeded and the page still exists; _confirm and
 * _setPassword leave for the sign-in page on that answer.
 */
#include "features/account/RecoveryScreen.h"

#include "application/WorkspaceController.h"
#include "application/AccountOperations.h"
#include "application/rules/AccountValidation.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/AccountField.h"
#include "design/HalvoStyle.h"
#include "design/Navigation.h"
#include "design/PageFrame.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "navigation/Locations.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

Text recoveryFailedText()
{
    return {"That didn't work. Please try again.", "Das hat nicht geklappt. Bitte erneut versuchen."};
}

} // namespace

// _newPassword exists just when resetting and _later just when verifying, so the loops below test
// for null. The controller may be missing too: the page still opens, and a request then ends in
// the general failure text.
RecoveryScreen::RecoveryScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : QWidget(parent), _controller(app.workspace), _verify(match.name == QLatin1String(routes::verify))
{
    const bool verify = _verify;
    // The address in the location is used when verifying; the reset form ignores it.
    const std::optional<QString> email = verify ? match.queryValue(QStringLiteral("email")) : std::nullopt;
    setObjectName(verify ? QStringLiteral("verify-screen") : QStringLiteral("forgot-screen"));
    const TypeScale &text = currentTheme().text;

    PageOptions options;
    options.maximumWidth = 440;
    options.margins = {24, 16, 24, 32};
    options.keys = QStringLiteral("account");
    // Back always leads to the sign-in page, also while a request runs (its
    // answer is then dropped).
    options.onBack = [this] { _go(locations::login()); };
    PageFrame *page = PageFrame::fill(
        this, verify ? Text("Confirm e-mail", "E-Mail bestätigen") : Text("Reset password", "Passwort zurücksetzen"),
        options);
    page->scroll()->setObjectName(QStringLiteral("account-scroll"));
    QVBoxLayout *column = page->column();

    column->addSpacing(8);
    auto *intro = new ThemedLabel(QString(), text.bodyLarge.withColor(ColorRole::onSurfaceVariant), this);
    bindText(intro, verify ? Text("We sent you a 6-digit code. The code is valid for 15 minutes.",
                                  "Wir haben dir einen 6-stelligen Code geschickt. Der Code ist 15 Minuten gültig.")
                           : Text("Request a code and use it to set a new password.",
                                  "Fordere einen Code an und lege damit ein neues Passwort fest."));
    intro->setObjectName(QStringLiteral("recovery-intro"));
    column->addWidget(intro);
    column->addSpacing(24);

    _email = new AccountField(QStringLiteral("recovery-email"), {"E-mail address", "E-Mail-Adresse"},
                              accountForm::maximumEmailLength, this);
    _email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    const std::optional<Workspace> workspace = _controller ? _controller->value() : std::nullopt;
    // The address from the location wins over the stored account's, as it is the one just
    // registered and may differ. With neither, the field starts empty.
    _email->edit()->setText(email ? *email : workspace ? workspace->accountEmail().value_or(QString()) : QString());
    column->addWidget(_email);
    column->addSpacing(12);

    _code = new AccountField(QStringLiteral("recovery-code"), {"Code from the e-mail", "Code aus der E-Mail"},
                             codeLength, this);
    _code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _code->showCounter();
    column->addWidget(_code);

    if (!verify) {
        column->addSpacing(12);
        _newPassword = new AccountField(QStringLiteral("recovery-password"), {"New password", "Neues Passwort"},
                                        accountForm::maximumPasswordLength, this);
        _newPassword->setHint({"At least 12 characters", "Mindestens 12 Zeichen"});
        _newPassword->edit()->setEchoMode(QLineEdit::Password);
        _newPassword->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        column->addWidget(_newPassword);
    }

    column->addSpacing(12);
    _notice = new ThemedLabel(QString(), text.bodyMedium, this);
    _notice->setObjectName(QStringLiteral("recovery-notice"));
    _notice->hide();
    column->addWidget(_notice);
    column->addSpacing(12);

    _primaryButton = new QPushButton(this);
    const Text primaryLabel = verify ? Text("Confirm", "Bestätigen") : Text("Set password", "Passwort setzen");
    _primaryButton->setObjectName(QStringLiteral("recovery-primary"));
    setButtonVariant(_primaryButton, ButtonVariant::filled);
    column->addWidget(_primaryButton);
    column->addSpacing(8);
    _secondaryButton = new QPushButton(this);
    const Text secondaryLabel = verify ? Text("Send code again", "Code erneut senden")
                                       : Text("Send code by e-mail", "Code per E-Mail senden");
    _secondaryButton->setObjectName(QStringLiteral("recovery-send-code"));
    setButtonVariant(_secondaryButton, ButtonVariant::text);
    column->addWidget(_secondaryButton, 0, Qt::AlignHCenter);
    if (verify) {
        _later = new QPushButton(this);
        bindText(_later, {"Confirm later", "Später bestätigen"});
        bindText(_later, {"Confirm later", "Später bestätigen"}, TextSlot::accessibleName);
        _later->setObjectName(QStringLiteral("recovery-later"));
        setButtonVariant(_later, ButtonVariant::text);
        column->addWidget(_later, 0, Qt::AlignHCenter);
        connect(_later, &QPushButton::clicked, this, [this] { _go(locations::login(true)); });
    }
    column->addStretch(1);

    // The first pair is written out so that the list's type can be deduced; the second takes its
    // type from it.
    for (const auto &[button, label] : {std::pair{_primaryButton, primaryLabel}, {_secondaryButton, secondaryLabel}}) {
        bindText(button, label);
        bindText(button, label, TextSlot::accessibleName);
    }
    for (QPushButton *button : {_primaryButton, _secondaryButton, _later})
        if (button)
            button->setCursor(Qt::PointingHandCursor);
    connect(_primaryButton, &QPushButton::clicked, this, &RecoveryScreen::_primary);
    connect(_secondaryButton, &QPushButton::clicked, this, &RecoveryScreen::_secondary);
    // Return acts at once from whichever field it is pressed in and does not move on to the next
    // one. Incomplete input is therefore sent as well, and the answer appears in the notice.
    for (AccountField *field : {_email, _code, _newPassword})
        if (field)
            connect(field->edit(), &QLineEdit::returnPressed, this, &RecoveryScreen::_primary);
}

// Acts on the first showing alone. With the address already filled in, the code is the next thing
// to type, so the focus goes there.
void RecoveryScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(_focused, true))
        return;
    (_email->text().isEmpty() ? _email : _code)->edit()->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> RecoveryScreen::notice() const
{
    if (_notice->text().isEmpty())
        return std::nullopt;
    return _notice->text();
}

void RecoveryScreen::_primary()
{
    // The buttons are disabled during a request but the fields are not, so Return still arrives
    // here and has to be turned away.
    if (_busy)
        return;
    if (_verify)
        _confirm();
    else
        _setPassword();
}

void RecoveryScreen::_secondary()
{
    if (_busy)
        return;
    // Copied now, because the request must not depend on the page: it captures no this, and the
    // user can go on editing the field. The controller is captured as a guarded pointer and tested
    // when the request starts.
    QPointer<WorkspaceController> controller = _controller;
    const QString email = _email->text();
    if (_verify)
        _run(
            [controller, email]() -> QCoro::Task<QJsonObject> {
                if (!controller)
                    throw std::runtime_error("The workspace is gone.");
                co_return co_await AccountOperations::of(*controller).resendVerification(email);
            },
            Text("A new code is on its way.", "Ein neuer Code ist unterwegs."));
    else
        _run(
            [controller, email]() -> QCoro::Task<QJsonObject> {
                if (!controller)
                    throw std::runtime_error("The workspace is gone.");
                co_return co_await AccountOperations::of(*controller).requestPasswordReset(email);
            },
            Text("If an account exists, a code is on its way.", "Falls ein Konto existiert, ist ein Code unterwegs."));
}

// Started by _primary without waiting for it. The inputs are copied before the first await, so
// later typing does not change what is sent.
QCoro::Task<void> RecoveryScreen::_confirm()
{
    QPointer<RecoveryScreen> self(this);
    QPointer<WorkspaceController> controller = _controller;
    const QString email = _email->text();
    const QString code = _code->text();
    // Built before the await (see ControllerArea.h on g++ 12).
    Request request = [controller, email, code]() -> QCoro::Task<QJsonObject> {
        if (!controller)
            throw std::runtime_error("The workspace is gone.");
        co_return co_await AccountOperations::of(*controller).verifyEmail(email, code);
    };
    // No success text: the page is left straight away, so there would be nobody to read it.
    std::optional<Text> noNotice;
    const bool confirmed = co_await _run(std::move(request), std::move(noNotice));
    // _run already answers false when the page is gone. The second test covers the page going away
    // between that answer and this line.
    if (confirmed && self)
        _go(locations::login(true));
}

QCoro::Task<void> RecoveryScreen::_setPassword()
{
    QPointer<RecoveryScreen> self(this);
    QPointer<WorkspaceController> controller = _controller;
    const QString email = _email->text();
    const QString code = _code->text();
    const QString password = _newPassword->text();
    Request request = [controller, email, code, password]() -> QCoro::Task<QJsonObject> {
        if (!controller)
            throw std::runtime_error("The workspace is gone.");
        co_return co_await AccountOperations::of(*controller).resetPassword(email, code, password);
    };
    std::optional<Text> noNotice;
    const bool reset = co_await _run(std::move(request), std::move(noNotice));
    // Goes to the sign-in page without the flag that _confirm passes, as no account was created
    // here.
    if (reset && self)
        _go(locations::login());
}

// The request is taken by value on purpose. Its captures live in the callable and not in the
// coroutine it starts, so the callable has to outlive the await; as a parameter it is kept in this
// coroutine's own frame. A reference to a caller's temporary would dangle at the first suspension.
QCoro::Task<bool> RecoveryScreen::_run(Request request, std::optional<Text> success)
{
    QPointer<RecoveryScreen> self(this);
    _setBusy(true);
    // Clears the last outcome, so an old error is not read as the answer to the new request.
    _setNotice(std::nullopt);
    std::optional<Text> failure;
    try {
        co_await request();
    } catch (const AgentRuntimeException &error) {
        // A sentence from the service is shown as it is. The general text stands in when it is
        // missing or empty, and for other exceptions too.
        failure = error.message() && !error.message()->isEmpty() ? Text(*error.message()) : recoveryFailedText();
    } catch (...) {
        failure = recoveryFailedText();
    }
    // Answers false even if the request itself succeeded, since callers use the result to decide
    // whether to navigate and there is no page left to do it from.
    if (!self)
        co_return false;
    _setBusy(false);
    if (failure) {
        _setNotice(failure);
        co_return false;
    }
    // Without a success text the notice stays cleared, as set at the start.
    if (success)
        _setNotice(success);
    co_return true;
}

void RecoveryScreen::_setBusy(bool busy)
{
    _busy = busy;
    // The fields are left out on purpose of this loop's list, which makes the _busy tests in
    // _primary and _secondary necessary.
    for (QPushButton *button : {_primaryButton, _secondaryButton, _later})
        if (button)
            button->setEnabled(!busy);
}

void RecoveryScreen::_setNotice(std::optional<Text> notice)
{
    // Success and failure share this one label and look the same. Passing none hides it and
    // empties the text, which makes notice() report none.
    _notice->setVisible(notice.has_value());
    bindText(_notice, notice.value_or(Text(QString())));
}

void RecoveryScreen::_go(const QString &location)
{
    // A page that is no longer under a navigator stays where it is.
    if (Navigator *navigator = Navigator::of(this))
        navigator->go(location);
}

} // namespace halvo
