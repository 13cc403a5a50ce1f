/*
 * Builds the account page in one of two forms, chosen once from the route name, and runs its
 * requests. Return or the submit button leads through _submit and _validate into _authenticate;
 * the browser buttons go straight to _socialSignIn, which skips the field checks. Both coroutines
 * share _busy, which is set before the first await, turns away a second start and is cleared once
 * the answer is in. The page can be destroyed while they wait, so they hold a guarded pointer to
 * it and check it before touching members again. Success ends in _go, failure in the error line.
 */
#include "features/account/AccountScreen.h"

#include "application/WorkspaceController.h"
#include "application/AccountOperations.h"
#include "application/rules/AccountValidation.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentRuntimeException.h"
#include "data/signin/SocialSignIn.h"
#include "design/AccountField.h"
#include "design/GlyphButton.h"
#include "design/HalvoBrand.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/Navigation.h"
#include "design/PageFrame.h"
#include "design/ProgressRing.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "design/VersionInfo.h"
#include "features/account/AccountActions.h"
#include "features/account/SocialButtons.h"
#include "navigation/Locations.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The hosted service's origin as the address check gives it; none when the
// build's address is not one.
std::optional<QUrl> parsedAddress(const QString &address)
{
    try {
        // An address the parser rejects becomes none here, because the constructor needs the
        // origin just for the version line. _socialSignIn calls the same parser directly, so there
        // a rejected address ends in an error message.
        return AgentRuntime::parseAgentServiceUrl(address);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// What the error line says about a failed request: the service's sentence,
// the unreachable text for a service failure without one, else `otherwise`.
Text accountFailureText(std::exception_ptr failure, Text otherwise)
{
    // Rethrowing is how the type of a stored exception is found out. The pointer must not be null,
    // so callers test it first. The "The workspace is gone." error from _authenticate matches no
    // typed handler and ends in the last one, which keeps its untranslated text away from the
    // user.
    try {
        std::rethrow_exception(failure);
    } catch (const AgentRuntimeException &error) {
        // An absent and an empty message are treated alike; otherwise the error line could appear
        // with nothing in it.
        if (error.message() && !error.message()->isEmpty())
            return Text(*error.message());
        return {"The server is not reachable. Please check the server address.",
                "Der Server ist nicht erreichbar. Bitte die Serveradresse prüfen."};
    } catch (...) {
        return otherwise;
    }
}

// The initial name: the stored profile name, unless it is the "no name" marker.
QString initialName(const std::optional<Workspace> &workspace)
{
    // The marker is whatever name a default-made Workspace::Data carries. Prefilling it would look
    // like something the user had typed, so it counts as no name, just like a missing workspace.
    if (!workspace || workspace->profileName() == Workspace::Data().profileName)
        return {};
    return workspace->profileName();
}

// The consent box in the theme's colours (the platform's box all but vanishes
// on the dark page): an outlined square, filled with a tick when ticked.
class ConsentBox : public QCheckBox {
public:
    explicit ConsentBox(QWidget *parent) : QCheckBox(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // paintEvent works with fixed coordinates, so the widget must not be stretched or squeezed
        // by a layout.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The full 24 by 24 area reacts. The inherited test goes by the platform style's indicator,
    // which this class does not draw.
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.38);
        // The box covers 3 to 21 in both directions and leaves 3 pixels around it for the focus
        // ring. The ring's path is 2 further out, 1 to 23, and its 2 pixel pen reaches from 0 to
        // 24, exactly the widget's edge. A larger box or a thicker ring would be cut off unless
        // sizeHint grows too.
        const QRectF box(3, 3, 18, 18);
        if (hasFocus()) {
            painter.setPen(QPen(themeColor(ColorRole::primary), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 5, 5);
        }
        // The outline is moved in by 1 because a 2 pixel pen paints 1 pixel to each side of its
        // path: a path from 4 to 20 covers 3 to 21. The outer edge thus matches the filled box,
        // and ticking does not make it change size.
        if (!isChecked()) {
            painter.setPen(QPen(themeColor(ColorRole::onSurfaceVariant), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorRole::primary));
        painter.drawRoundedRect(box, 3, 3);
        painter.setPen(QPen(themeColor(ColorRole::onPrimary), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF tick[] = {{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}};
        painter.drawPolyline(tick, 3);
    }
};

// A ticked box's text that ticks the box when clicked, like the box's own label.
class ConsentText : public ThemedLabel {
public:
    ConsentText(const Text &text, QCheckBox *box, QWidget *parent)
        : ThemedLabel(QString(), currentTheme().text.bodyMedium, parent), _box(box)
    {
        bindText(this, text);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click counts when the left button is let go while still over the text, so dragging off
        // cancels it. The test for an enabled box matters while a request runs: _setBusy disables
        // the box but not this label.
        if (event->button() == Qt::LeftButton && _box->isEnabled() && rect().contains(event->position().toPoint()))
            _box->toggle();
    }

private:
    QCheckBox *_box;
};

} // namespace

// A null workspace is tolerated: the address is then empty and nothing is prefilled. The sign-in
// object is required, since its providers are asked for without a check. The submit label is
// chosen from _registering, so that member has to stay declared before _submitLabel in the class.
// Fields and buttons that belong to one form keep their null default in the other, which is why
// later loops test each pointer.
AccountScreen::AccountScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : QWidget(parent),
      _controller(app.workspace),
      _social(app.socialSignIn),
      _registering(match.name == QLatin1String(routes::registration)),
      _serviceAddress(app.workspace ? app.workspace->builtInServiceAddress() : QString()),
      _submitLabel(_registering ? Text("Register", "Registrieren") : Text("Sign in", "Anmelden"))
{
    const bool registering = _registering;
    // The hint counts just for the sign-in form and just with the exact value "1"; with anything
    // else the ordinary introduction is shown.
    const bool registered = !registering && match.queryValue(QStringLiteral("registered")) == QLatin1String("1");
    setObjectName(registering ? QStringLiteral("register-screen") : QStringLiteral("login-screen"));
    const TypeScale &text = currentTheme().text;
    const std::optional<Workspace> workspace = _controller ? _controller->value() : std::nullopt;

    PageOptions options;
    options.maximumWidth = 460;
    options.margins = {24, 16, 24, 32};
    options.keys = QStringLiteral("account");
    options.onBack = [this] { _back(); };
    PageFrame *page = PageFrame::fill(
        this, registering ? Text("Create account", "Konto erstellen") : Text("Sign in", "Anmelden"), options);
    page->scroll()->setObjectName(QStringLiteral("account-scroll"));
    QVBoxLayout *column = page->column();

    column->addSpacing(8);
    column->addWidget(new HalvoBrand(this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *heading = new ThemedLabel(QString(), text.headlineSmall, this);
    bindText(heading, registering ? Text("An account for your team.", "Ein Konto für dein Team.")
                                  : Text("Nice to have you here.", "Schön, dass du da bist."));
    heading->setObjectName(QStringLiteral("account-heading"));
    column->addWidget(heading);
    column->addSpacing(8);
    Text introduction("", "");
    if (registering)
        introduction = Text("We'll send you a confirmation code by e-mail. With the code your account is ready right away.",
                          "Wir schicken dir einen Bestätigungscode per E-Mail. Mit dem Code ist dein Konto sofort bereit.");
    else if (registered)
        introduction = Text("Your account is created. Sign in now.", "Dein Konto ist erstellt. Melde dich jetzt an.");
    else
        introduction = Text("Sign in to open your saved workspace.",
                          "Melde dich an, um deinen gespeicherten Arbeitsbereich zu öffnen.");
    auto *intro = new ThemedLabel(QString(), text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    bindText(intro, introduction);
    intro->setObjectName(QStringLiteral("account-intro"));
    column->addWidget(intro);
    column->addSpacing(24);

    // --- The fields ---------------------------------------------------------
    if (registering) {
        _name = new AccountField(QStringLiteral("account-name"), {"Your name", "Dein Name"},
                                 accountForm::maximumNameLength, this);
        _name->edit()->setText(initialName(workspace));
        column->addWidget(_name);
        column->addSpacing(12);
    }
    _email = new AccountField(QStringLiteral("account-email"), {"E-mail", "E-Mail"},
                              accountForm::maximumEmailLength, this);
    _email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    _email->edit()->setText(workspace ? workspace->accountEmail().value_or(QString()) : QString());
    column->addWidget(_email);
    column->addSpacing(12);

    _password = new AccountField(QStringLiteral("account-password"), {"Password", "Passwort"},
                                 accountForm::maximumPasswordLength, this);
    _password->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData
                                           | Qt::ImhNoAutoUppercase);
    if (registering)
        _password->setHint({"12 to 128 characters.", "12 bis 128 Zeichen."});
    _showPassword = new GlyphButton(QString(), ColorRole::onSurfaceVariant);
    _showPassword->setObjectName(QStringLiteral("account-password-visibility"));
    _password->setTrailing(_showPassword);
    // The current echo mode serves as the state, so there is no separate flag that could disagree
    // with the field.
    connect(_showPassword, &GlyphButton::clicked, this,
            [this] { _setPasswordShown(_password->edit()->echoMode() != QLineEdit::Normal); });
    // Has to come after both the field and the button exist, as it changes the two together.
    _setPasswordShown(false);
    column->addWidget(_password);

    if (registering) {
        column->addSpacing(12);
        _repeat = new AccountField(QStringLiteral("account-repeat"), {"Repeat password", "Passwort wiederholen"},
                                   accountForm::maximumPasswordLength, this);
        // The repeated password has no visibility button and stays hidden, even while the first
        // one is shown.
        _repeat->edit()->setEchoMode(QLineEdit::Password);
        _repeat->edit()->setInputMethodHints(_password->edit()->inputMethodHints());
        column->addWidget(_repeat);
        column->addSpacing(16);

        const Text consentText("I accept the terms, have read the privacy policy and am at least 18 years old.",
                               "Ich akzeptiere die AGB, habe die Datenschutzerklärung gelesen und bin mindestens 18 "
                               "Jahre alt.");
        auto *consentRow = new QHBoxLayout;
        consentRow->setSpacing(10);
        _consent = new ConsentBox(this);
        _consent->setObjectName(QStringLiteral("account-terms"));
        // The box has no text of its own, as the sentence is a separate label. Without this name a
        // screen reader would announce a nameless check box.
        bindText(_consent, consentText, TextSlot::accessibleName);
        consentRow->addWidget(_consent, 0, Qt::AlignTop);
        consentRow->addWidget(new ConsentText(consentText, _consent, this), 1);
        column->addLayout(consentRow);
        column->addWidget(legalLinks(_serviceAddress, Qt::AlignLeft, this));
        _consentError = new ThemedLabel(QString(), text.bodySmall.withColor(ColorRole::error), this);
        _consentError->setObjectName(QStringLiteral("account-terms-error"));
        // Stays hidden until _validate finds the consent missing.
        _consentError->hide();
        column->addWidget(_consentError);
    }

    // Return moves on to the next field; in the last one it submits.
    QList<QLineEdit *> chain;
    for (AccountField *field : {_name, _email, _password, _repeat})
        if (field)
            chain << field->edit();
    // Signing in gives a chain of two: in the e-mail field i is 0 and next is the password; there
    // i is 1, next is null and Return submits. Registering gives four, ending in the repeated
    // password. The pointer is captured by value because the list is gone once the constructor
    // returns.
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QLineEdit *next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
        connect(chain[i], &QLineEdit::returnPressed, this, [this, next] {
            if (next)
                next->setFocus(Qt::TabFocusReason);
            else
                _submit();
        });
    }

    // --- The outcome and the buttons ----------------------------------------
    column->addSpacing(12);
    _error = new ThemedLabel(QString(), text.bodyMedium.withColor(ColorRole::error), this);
    _error->setObjectName(QStringLiteral("account-error"));
    bindText(_error, Text(QString()));
    _error->hide();
    column->addWidget(_error);
    column->addSpacing(12);

    _submitButton = new QPushButton(this);
    _submitButton->setObjectName(QStringLiteral("account-submit"));
    // The label is bound as the accessible name alone. The visible text is set by hand, here and
    // in _setBusy, since a plain binding would bring it back on a language change during a
    // request. Screen readers keep the name while the button looks empty.
    bindText(_submitButton, _submitLabel, TextSlot::accessibleName);
    // No label while busy: the ring turns in its place.
    onLanguageChange(_submitButton, [this] { _submitButton->setText(_busy ? QString() : _submitLabel()); });
    _submitButton->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_submitButton, ButtonVariant::filled);
    // The ring is a child of the button but in no layout, so _setBusy places it each time.
    _submitRing = new ProgressRing(20, ColorRole::onSurfaceVariant, _submitButton);
    _submitRing->hide();
    connect(_submitButton, &QPushButton::clicked, this, &AccountScreen::_submit);
    column->addWidget(_submitButton);

    // With no provider on offer the whole block is left out, including the divider and the note.
    const QList<SocialProvider> providers = _social->available();
    if (!providers.isEmpty()) {
        column->addSpacing(20);
        auto *divider = new QHBoxLayout;
        divider->setSpacing(12);
        divider->addWidget(new Divider(0, this), 1, Qt::AlignVCenter);
        auto *orLabel = new ThemedLabel(QString(), text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
        bindText(orLabel, {"or", "oder"});
        orLabel->setSingleLine(true);
        divider->addWidget(orLabel);
        divider->addWidget(new Divider(0, this), 1, Qt::AlignVCenter);
        column->addLayout(divider);
        column->addSpacing(20);
        if (providers.contains(SocialProvider::apple)) {
            _apple = new AppleSignInButton({"Continue with Apple", "Mit Apple fortfahren"}, this);
            _apple->setObjectName(QStringLiteral("account-apple"));
            // This button is not among the controls that _setBusy disables, so it stays clickable
            // during a request and the handler has to look at _busy itself.
            connect(_apple, &AppleSignInButton::clicked, this, [this] {
                if (!_busy)
                    _socialSignIn(SocialProvider::apple);
            });
            column->addWidget(_apple);
        }
        // Apple comes first whatever the order of the list. The gap belongs between the two
        // buttons and is left out when Google stands alone.
        if (providers.contains(SocialProvider::google)) {
            if (_apple)
                column->addSpacing(10);
            _google = makeGoogleSignInButton({"Continue with Google", "Mit Google fortfahren"}, this);
            _google->setObjectName(QStringLiteral("account-google"));
            connect(_google, &QPushButton::clicked, this, [this] { _socialSignIn(SocialProvider::google); });
            column->addWidget(_google);
        }
        column->addSpacing(12);
        auto *note = new ThemedLabel(QString(), text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
        bindText(note, {"By tapping “Continue with Apple/Google” you accept the terms for a new account and confirm that you are "
               "at least 18 years old. You find information on data protection in the privacy policy.",
               "Mit „Mit Apple/Google fortfahren“ akzeptierst du bei einem neuen Konto die AGB und bestätigst, dass du "
               "mindestens 18 Jahre alt bist. Hinweise zum Datenschutz findest du in der Datenschutzerklärung."});
        note->setObjectName(QStringLiteral("account-social-note"));
        note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(note);
        column->addWidget(legalLinks(_serviceAddress, Qt::AlignHCenter, this));
    }

    column->addSpacing(12);
    // Capturing by reference works because the helper is called just inside this constructor. The
    // click handlers connected below capture this instead, as they run long after the locals are
    // gone.
    const auto textButton = [&](const Text &label, const QString &key) {
        auto *button = new QPushButton(this);
        button->setObjectName(key);
        bindText(button, label);
        bindText(button, label, TextSlot::accessibleName);
        button->setCursor(Qt::PointingHandCursor);
        setButtonVariant(button, ButtonVariant::text);
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    if (!registering) {
        _forgot = textButton({"Forgot password?", "Passwort vergessen?"}, QStringLiteral("account-forgot"));
        connect(_forgot, &QPushButton::clicked, this, [this] { _go(locations::forgot()); });
    }
    _switchMode = textButton(registering ? Text("Already registered? Sign in", "Bereits registriert? Anmelden")
                                         : Text("No account yet? Register", "Noch kein Konto? Registrieren"),
                             QStringLiteral("account-switch"));
    connect(_switchMode, &QPushButton::clicked, this,
            [this] { _go(_registering ? locations::login() : locations::registration()); });
    _guest = textButton({"Chat without an account", "Ohne Konto chatten"}, QStringLiteral("guest-continue"));
    connect(_guest, &QPushButton::clicked, this, [this] { startGuestFrom(this, _controller); });

    column->addSpacing(16);
    // None here means the version line is built without an origin; the page itself still opens.
    const std::optional<QUrl> origin = parsedAddress(_serviceAddress);
    column->addWidget(new VersionInfo(origin ? std::optional<QString>(origin->toString()) : std::nullopt, true, this));
    column->addStretch(1);
}

void AccountScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange sets the flag and returns its old value, so the first call goes on and later
    // ones stop. Showing the page again therefore leaves the focus where the user had it. The
    // repeated password is not looked at: if everything above it is filled, the focus goes to the
    // password.
    if (std::exchange(_focused, true))
        return;
    for (AccountField *field : {_name, _email, _password})
        if (field && field->text().isEmpty()) {
            field->edit()->setFocus(Qt::OtherFocusReason);
            return;
        }
    _password->edit()->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> AccountScreen::errorText() const
{
    if (_error->text().isEmpty())
        return std::nullopt;
    return _error->text();
}

void AccountScreen::_back()
{
    // While a request runs the page stays; only a page underneath may close.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // When idle, Back goes to the welcome page whatever lies underneath. During a request it just
    // closes this page, and does nothing if there is none below. Should that destroy the screen,
    // the waiting coroutine finds its pointer null and stops.
    if (!_busy) {
        navigator->go(locations::welcome());
        return;
    }
    if (navigator->canPop())
        navigator->pop();
}

bool AccountScreen::_validate()
{
    bool valid = true;
    // Each check runs even after an earlier one has failed, so one attempt marks all the wrong
    // fields. Passing on an empty error also takes back the mark of a field that has been
    // corrected. The validity is worked out before the error is moved away.
    const auto check = [&](AccountField *field, std::optional<Text> error) {
        if (!field)
            return;
        valid = valid && !error;
        field->setError(std::move(error));
    };
    const QString password = _password->text();
    if (_name)
        check(_name, accountForm::nameError(_name->text()));
    check(_email, accountForm::emailError(_email->text()));
    check(_password, accountForm::passwordError(password, _registering));
    if (_repeat)
        check(_repeat, accountForm::repeatError(password, _repeat->text()));
    // The box is not an AccountField and has no error line of its own, so the same steps are done
    // by hand with _consentError.
    if (_consent) {
        std::optional<Text> error = accountForm::consentError(_consent->isChecked());
        valid = valid && !error;
        _consentError->setVisible(error.has_value());
        bindText(_consentError, error.value_or(Text(QString())));
    }
    return valid;
}

void AccountScreen::_submit()
{
    // Return and the button both end here. Testing _busy first keeps the fields' error marks
    // unchanged while a request runs.
    if (_busy || !_validate())
        return;
    _authenticate();
}

QCoro::Task<void> AccountScreen::_authenticate()
{
    // Becomes null if the page is destroyed while the request runs. _submit does not wait for the
    // returned task; the coroutine starts at once and carries on by itself.
    QPointer<AccountScreen> self(this);
    _setBusy(true);
    _setError(std::nullopt);
    // Built before the await: the controller trims the e-mail and the name;
    // the password goes as typed.
    QString email = _email->text();
    // Taken before the e-mail is moved into the request, which leaves that string unspecified. It
    // is trimmed here so that the verification page gets the address without stray spaces.
    const QString confirmationAddress = email.trimmed();
    QString name = _name ? _name->text() : QString();
    QString password = _password->text();
    const bool registering = _registering;
    QString address = _serviceAddress;
    QPointer<WorkspaceController> controller = _controller;
    std::exception_ptr failure;
    try {
        // Thrown inside the try block, so a missing controller takes the same way out as a failed
        // request and the page does not stay busy.
        if (!controller)
            throw std::runtime_error("The workspace is gone.");
        co_await AccountOperations::of(*controller).authenticateAccount(std::move(email), std::move(name), std::move(password), registering,
                                                 std::move(address));
    } catch (...) {
        // Just stored here. Turning it into text has to wait for the check below, because showing
        // it touches widgets that may be gone.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Comes before both outcomes, so the form can be used again after a failure.
    _setBusy(false);
    if (failure) {
        _setError(accountFailureText(failure, {"Your account could not be opened right now. Please try again.",
                                               "Dein Konto konnte gerade nicht geöffnet werden. Bitte erneut versuchen."}));
        co_return;
    }
    // A new account still needs its code, so registering leads to the verification page with the
    // address filled in. Signing in goes on into the app.
    if (registering) {
        _go(locations::verify(confirmationAddress));
        co_return;
    }
    _goToApp();
}

QCoro::Task<void> AccountScreen::_socialSignIn(SocialProvider provider)
{
    if (_busy)
        co_return;
    QPointer<AccountScreen> self(this);
    _setBusy(true);
    _setError(std::nullopt);
    std::exception_ptr failure;
    bool signedIn = false;
    try {
        // Parsed inside the try block so that a rejected address is reported like any other
        // failure. The parser's result is the origin handed to the sign-in.
        const std::optional<QUrl> origin = AgentRuntime::parseAgentServiceUrl(_serviceAddress);
        // The sign-in lives as long as it runs, whatever becomes of the page.
        const std::shared_ptr<const SocialSignIn> social = _social;
        std::optional<SocialCredential> credential = co_await social->signIn(provider, origin);
        // The page may have gone during the browser step. Its members can be read just while self
        // is set; otherwise the credential is dropped and nobody is signed in.
        QPointer<WorkspaceController> controller = self ? _controller : nullptr;
        if (credential && controller) {
            QString address = _serviceAddress;
            co_await AccountOperations::of(*controller).authenticateSocial(std::move(*credential), std::move(address));
            // Reached just when the second request has returned without throwing. If the sign-in
            // ends without a credential, this stays false and there is no failure either: the form
            // becomes usable again with no error shown.
            signedIn = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        _setError(accountFailureText(
            failure, {"Signing in didn't work. Please try again.", "Die Anmeldung hat nicht geklappt. Bitte erneut versuchen."}));
    _setBusy(false);
    if (signedIn)
        _goToApp();
}

void AccountScreen::_goToApp()
{
    // The tests run from left to right, so the workspace is read just when there is one. A missing
    // controller or workspace counts as not onboarded and leads to the set-up page.
    const bool onboarded = _controller && _controller->value() && _controller->value()->onboardingCompleted();
    _go(onboarded ? locations::chats() : locations::setup());
}

void AccountScreen::_go(const QString &location)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->go(location);
}

void AccountScreen::_setBusy(bool busy)
{
    if (busy) {
        // The keyboard focus leaves the form, so no key starts anything twice.
        QWidget *focused = QApplication::focusWidget();
        // Has to happen before the fields are disabled: Qt moves the focus on to the next widget
        // when the focused one is disabled. Widgets outside this page keep their focus. It is not
        // given back when the request ends.
        if (focused && isAncestorOf(focused))
            focused->clearFocus();
    }
    _busy = busy;
    for (AccountField *field : {_name, _email, _password, _repeat})
        if (field)
            field->edit()->setEnabled(!busy);
    // The list type is spelled out because the pointers have different types. Null entries belong
    // to the other form or to a provider that is not offered.
    for (QWidget *control : std::initializer_list<QWidget *>{_consent, _submitButton, _google, _forgot, _switchMode, _guest})
        if (control)
            control->setEnabled(!busy);
    _submitButton->setText(busy ? QString() : _submitLabel());
    // Worked out on each call, as the button may have been resized since. With a button 400 wide
    // and a ring 20 wide, x becomes (400 - 20) / 2 = 190.
    _submitRing->move((_submitButton->width() - _submitRing->width()) / 2,
                      (_submitButton->height() - _submitRing->height()) / 2);
    _submitRing->setVisible(busy);
}

void AccountScreen::_setError(std::optional<Text> error)
{
    _error->setVisible(error.has_value());
    // Without an error the text is emptied as well as hidden, because errorText goes by the text
    // and not by the visibility.
    bindText(_error, error.value_or(Text(QString())));
    if (error) {
        // Read out at once, like a live region.
        QAccessibleEvent announce(_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
}

// The one place that changes the echo mode of the password field, which keeps icon and tip in step
// with it. Both name what a click will do, not the current state: a visible password gets
// "visibility_off" and "Hide password".
void AccountScreen::_setPasswordShown(bool shown)
{
    _password->edit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    _showPassword->setGlyph(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"));
    const Text tip = shown ? Text("Hide password", "Passwort verbergen") : Text("Show password", "Passwort anzeigen");
    bindText(_showPassword, tip, TextSlot::toolTip);
    bindText(_showPassword, tip, TextSlot::accessibleName);
}

} // namespace halvo
