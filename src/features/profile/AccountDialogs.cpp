/*
 * Runs the account dialogs as coroutines: changing the password, deleting the account and editing
 * the profile name. The first two build a form, keep its confirm button in step with a plain check
 * function on every change, wait for the dialog's result and then hand a controller call to
 * runAction together with the success text. The name goes through editText, which gets a save
 * action instead. The page and the controller may go away during a wait, so both are held in
 * QPointers.
 */
#include "features/profile/AccountDialogs.h"

#include "application/WorkspaceController.h"
#include "application/SettingsOperations.h"
#include "application/AccountOperations.h"
#include "design/DialogOverlay.h"
#include "design/HalvoStyle.h"
#include "design/RunAction.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/AccountField.h"
#include "design/TextEditorSheet.h"
#include "l10n/Language.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace halvo {
namespace {

// A dialog's title, bound so that it follows the app language while open.
void bindDialogTitle(DialogOverlay *dialog, Text title)
{
    // The dialogs are created with an empty title and receive it here; if no label has this name,
    // nothing happens. The final show makes the label visible whatever the empty title did to it.
    if (auto *label = dialog->findChild<ThemedLabel *>(QStringLiteral("dialog-title"))) {
        label->setTextStyle(currentTheme().text.headlineSmall.withWeight(800));
        bindText(label, std::move(title));
        label->show();
    }
}

AccountField *passwordField(const QString &key, Text label, QWidget *parent)
{
    auto *field = new AccountField(key, label, 1024, parent);
    field->edit()->setEchoMode(QLineEdit::Password);
    // The hints ask on-screen keyboards and input methods not to reveal, predict, capitalise or
    // remember what is typed.
    field->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                       | Qt::ImhSensitiveData);
    return field;
}

} // namespace

QString newPasswordHint(const QString &newPassword)
{
    // The length counts UTF-16 units, as canChangePassword does. With a minimum of 12, 9 typed
    // give 12 - 9 = 3 more; an empty field or one that is long enough gets the general rule. The
    // 12 in that text is written out and has to follow newPasswordMinLength.
    const qsizetype length = newPassword.size();
    if (length >= 1 && length < newPasswordMinLength)
        return tx("%1 more characters", "Noch %1 Zeichen").arg(newPasswordMinLength - length);
    return tx("At least 12 characters", "Mindestens 12 Zeichen");
}

// Nothing is trimmed: spaces count as part of a password. The length is tested on the new one
// alone, as the repeat must equal it exactly.
bool canChangePassword(const QString &current, const QString &newPassword, const QString &repeat)
{
    return !current.isEmpty() && newPassword.size() >= newPasswordMinLength && repeat == newPassword;
}

bool confirmsDeletion(const QString &typed, const QString &accountEmail)
{
    // Only the typed text is trimmed, and case does not matter: the right address in capitals with
    // a space after it still confirms.
    return typed.trimmed().toLower() == accountEmail.toLower();
}

QCoro::Task<void> changePasswordDialog(QWidget *page, QPointer<WorkspaceController> controller)
{
    // Taken before the first co_await: the raw page pointer cannot tell afterwards whether the
    // page still exists.
    QPointer<QWidget> context(page);
    auto *dialog = new DialogOverlay(page, QString(), QString());
    dialog->setObjectName(QStringLiteral("change-password-dialog"));
    dialog->setMaximumCardWidth(460);
    bindDialogTitle(dialog, {"Change password", "Passwort ändern"});
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *intro = new ThemedLabel(QString(), currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant),
                                  content);
    intro->setObjectName(QStringLiteral("change-password-intro"));
    bindText(intro, {"Confirm your current password. Other devices will then be signed out.",
                     "Bestätige dein aktuelles Passwort. Andere Geräte werden danach abgemeldet."});
    column->addWidget(intro);
    AccountField *current =
        passwordField(QStringLiteral("password-current"), {"Current password", "Aktuelles Passwort"}, content);
    AccountField *fresh = passwordField(QStringLiteral("password-new"), {"New password", "Neues Passwort"}, content);
    AccountField *repeat = passwordField(QStringLiteral("password-repeat"),
                                         {"Repeat new password", "Neues Passwort wiederholen"}, content);
    column->addWidget(current);
    column->addWidget(fresh);
    column->addWidget(repeat);
    dialog->setContent(content);
    bindText(dialog->addButton(QString(), false, QStringLiteral("change-password-cancel")), {"Cancel", "Abbrechen"});
    QPushButton *confirm = dialog->addButton(QString(), true, QStringLiteral("change-password-confirm"));
    bindText(confirm, {"Change password", "Passwort ändern"});
    setButtonVariant(confirm, ButtonVariant::filled);

    // One check serves the three fields, since editing the new password can also break or mend the
    // match with the repeat.
    auto refresh = [current, fresh, repeat, confirm] {
        const QString typed = fresh->text();
        fresh->setHint(Text([typed] { return newPasswordHint(typed); }));
        const QString again = repeat->text();
        // An empty repeat shows no error, as there is nothing to compare yet. The button stays
        // disabled all the same, because an empty text does not equal a new password of the
        // required length.
        if (!again.isEmpty() && again != typed)
            repeat->setError(Text("The passwords do not match", "Die Passwörter stimmen nicht überein"));
        else
            repeat->setError(std::nullopt);
        confirm->setEnabled(canChangePassword(current->text(), typed, again));
    };
    for (AccountField *field : {current, fresh, repeat})
        QObject::connect(field->edit(), &QLineEdit::textChanged, dialog, refresh);
    // Sets the first hint and the button's state before anything is typed.
    refresh();

    // Read as the dialog closes; the fields are emptied with it.
    auto typed = std::make_shared<std::pair<QString, QString>>();
    // Has to run before the wait below resumes, as the passwords are read from typed there. The
    // shared pointer gives this handler and the coroutine the same pair.
    QObject::connect(dialog, &Overlay::finished, dialog, [typed, current, fresh, repeat] {
        *typed = {current->text(), fresh->text()};
        for (AccountField *field : {current, fresh, repeat})
            field->edit()->clear();
    });
    dialog->open();
    current->edit()->setFocus();
    const bool chosen = (co_await dialog->result()).toBool();
    // Taken out and cleared before the checks, so a cancelled dialog empties the pair as well.
    const auto [currentPassword, newPassword] = std::move(*typed);
    typed->first.clear();
    typed->second.clear();
    if (!chosen || !context)
        co_return;
    // Holds its own copies of both passwords, so the call does not depend on the dialog or its
    // fields.
    ControllerCall call = [currentPassword, newPassword](WorkspaceController &workspace) {
        return AccountOperations::of(workspace).changePassword(currentPassword, newPassword);
    };
    ActionReport report;
    report.success = tx("Password changed. Other devices were signed out.",
                        "Passwort geändert. Andere Geräte wurden abgemeldet.");
    co_await runAction(context, controller, std::move(call), std::move(report));
}

// The address comes by value, so the coroutine keeps it across the wait for the final call,
// whatever happens to the caller's string.
QCoro::Task<void> deleteAccountDialog(QWidget *page, QPointer<WorkspaceController> controller, QString accountEmail)
{
    QPointer<QWidget> context(page);
    auto *dialog = new DialogOverlay(page, QString(), QString());
    dialog->setObjectName(QStringLiteral("delete-account-dialog"));
    bindDialogTitle(dialog, {"Permanently delete account?", "Konto endgültig löschen?"});
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const TextStyle body = currentTheme().text.bodyMedium;
    auto *warning = new ThemedLabel(QString(), body, content);
    warning->setObjectName(QStringLiteral("delete-account-text"));
    bindText(warning, {"Your agents, chats, tasks, files and connections will be deleted. This cannot be undone.",
                       "Deine Agenten, Chats, Aufgaben, Dateien und Verbindungen werden gelöscht. Das lässt sich "
                       "nicht rückgängig machen."});
    column->addWidget(warning);
    auto *ask = new ThemedLabel(QString(), body, content);
    ask->setObjectName(QStringLiteral("delete-account-ask"));
    // The address is joined inside the lambda, so it follows the sentence in whichever language is
    // asked for.
    bindText(ask, Text([accountEmail] {
                 return tx("To confirm, enter your e-mail address: ", "Zur Bestätigung deine E-Mail-Adresse eingeben: ")
                     + accountEmail;
             }));
    column->addWidget(ask);
    auto *field = new AccountField(QStringLiteral("delete-account-email"), {"E-mail address", "E-Mail-Adresse"}, 320,
                                   content);
    field->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    column->addWidget(field);
    dialog->setContent(content);
    bindText(dialog->addButton(QString(), false, QStringLiteral("delete-account-cancel")), {"Cancel", "Abbrechen"});
    QPushButton *confirm = dialog->addButton(QString(), true, QStringLiteral("delete-account-confirm"), true);
    bindText(confirm, {"Delete permanently", "Endgültig löschen"});
    // The check runs on every change, so the button is disabled again when a matching address is
    // edited into a wrong one.
    auto refresh = [field, confirm, accountEmail] { confirm->setEnabled(confirmsDeletion(field->text(), accountEmail)); };
    QObject::connect(field->edit(), &QLineEdit::textChanged, dialog, refresh);
    refresh();
    dialog->open();
    field->edit()->setFocus();
    const bool chosen = (co_await dialog->result()).toBool();
    if (!chosen || !context)
        co_return;
    // The stored address goes to the service, not what was typed.
    ControllerCall call = [accountEmail](WorkspaceController &workspace) {
        return AccountOperations::of(workspace).deleteAccount(accountEmail);
    };
    ActionReport report;
    report.success = tx("Account deleted.", "Konto gelöscht.");
    co_await runAction(context, controller, std::move(call), std::move(report));
}

QCoro::Task<void> editProfileName(QWidget *page, QPointer<WorkspaceController> controller)
{
    // Without a controller and its value there is no stored name to start from, so no editor
    // opens.
    if (!controller || !controller->value())
        co_return;
    const QString stored = controller->value()->profileName();
    // A stored name that does not count as set is not offered as text; the editor then starts
    // empty.
    const QString initial = isProfileNameSet(stored) ? stored : QString();
    QPointer<QWidget> context(page);
    // Runs when the editor saves, which may be long after the check above, so the controller is
    // tested again and ActionCancelled ends the save if it is gone. The name comes by value so
    // that it lives on while the save is suspended.
    TextSaveAction save = [context, controller](QString name) -> QCoro::Task<void> {
        if (!controller)
            throw ActionCancelled();
        co_await SettingsOperations::of(*controller).setProfileName(name);
    };
    co_await editText(page, initial, 40, std::move(save), tx("Your name", "Dein Name"));
}

} // namespace halvo
