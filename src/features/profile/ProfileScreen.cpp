/*
 * Decides which of three profile pages is on screen and builds each one the first time it is
 * needed. _choose() is the single place for that decision; it runs at construction, on each resize
 * and when the account changes. Pages stay in the stack afterwards, so switching back shows the
 * same widget.
 */
#include "features/profile/ProfileScreen.h"

#include "application/Detached.h"
#include "application/WorkspaceController.h"
#include "design/Navigation.h"
#include "features/profile/AccountDialogs.h"
#include "features/profile/DesktopAccount.h"
#include "features/profile/GuestProfile.h"
#include "features/profile/ProfileList.h"

#include <QStackedLayout>

namespace halvo {

ProfileScreen::ProfileScreen(const RouteMatch &, const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("profile-screen"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    connect(_app.workspace, &WorkspaceController::changed, this, [this](const WorkspaceChange &change) {
        if (change.everything || change.account)
            _choose();
    });
    // Covers a workspace that is already loaded; otherwise the stack stays empty until a change
    // signal arrives.
    _choose();
}

QWidget *ProfileScreen::currentPage() const { return _stack->currentWidget(); }

void ProfileScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _choose();
}

void ProfileScreen::_choose()
{
    if (!_app.workspace || !_app.workspace->value())
        return;
    QWidget *page = nullptr;
    // Guest mode is tested before the width, so resizing a guest's window never leads to the other
    // pages.
    if (_app.workspace->value()->guest()) {
        if (!_guest) {
            _guest = new GuestProfile(_app);
            _stack->addWidget(_guest);
        }
        page = _guest;
    } else if (isDesktopWidth(this)) {
        if (!_desktop) {
            DesktopAccount::Actions actions;
            // The dialogs are opened on the screen, not on the account page, which may be swapped
            // out of view by a resize.
            actions.editName = [this] { startDetached(editProfileName(this, _app.workspace), "editing the name"); };
            actions.changePassword = [this] {
                startDetached(changePasswordDialog(this, _app.workspace), "changing the password");
            };
            actions.deleteAccount = [this] {
                if (const std::optional<QString> email = _app.workspace->value()->accountEmail())
                    startDetached(deleteAccountDialog(this, _app.workspace, *email), "deleting the account");
            };
            _desktop = new DesktopAccount(_app, std::move(actions));
            _stack->addWidget(_desktop);
        }
        page = _desktop;
    } else {
        if (!_list) {
            _list = new ProfileList(_app);
            _stack->addWidget(_list);
        }
        page = _list;
    }
    // Resizing calls this repeatedly, so the stack is touched only when the page really differs.
    if (_stack->currentWidget() != page)
        _stack->setCurrentWidget(page);
}

} // namespace halvo
