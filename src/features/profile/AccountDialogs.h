#pragma once
#include <QCoroTask>
#include <QPointer>
#include <QString>

class QWidget;

namespace halvo {

class WorkspaceController;

// The least length of a new password.
inline constexpr int newPasswordMinLength = 12;

// The line under the new password: how many characters are still missing, or
// the rule itself when the field is empty or long enough.
QString newPasswordHint(const QString &newPassword);
// A password change may be sent: a current password, a new one long enough,
// and the same again. Nothing is trimmed: spaces are characters of a password.
bool canChangePassword(const QString &current, const QString &newPassword, const QString &repeat);
// The typed address confirms the deletion of the account of `accountEmail`:
// the same letters, whatever their case, spaces around them aside.
bool confirmsDeletion(const QString &typed, const QString &accountEmail);

// Asks for the current password and a new one twice, then changes the
// password on the service (which signs out the other devices). The passwords
// go nowhere else: the dialog's fields are emptied as it closes. Completes
// when the dialog has closed and any change has ended.
QCoro::Task<void> changePasswordDialog(QWidget *page, QPointer<WorkspaceController> controller);

// Explains what deleting the account removes and asks for the account's
// e-mail address before the account is deleted for good; the stored address
// is what is sent. Completes when the dialog has closed and any deletion has
// ended.
QCoro::Task<void> deleteAccountDialog(QWidget *page, QPointer<WorkspaceController> controller, QString accountEmail);

// The sheet in which the user edits their own name.
QCoro::Task<void> editProfileName(QWidget *page, QPointer<WorkspaceController> controller);

} // namespace halvo
