#pragma once
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace halvo {

class DesktopAccount;
class GuestProfile;
class ProfileList;

// "/profile": the guest's profile for a guest at every width; else the
// account page on a desktop-wide window and the profile list below 900
// pixels. Crossing the width moves between the two pages; each keeps its
// state, as both stay built once shown.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    ProfileScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

    // The page on screen now.
    QWidget *currentPage() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _choose();

    AppContext _app;
    QStackedLayout *_stack;
    QPointer<ProfileList> _list;
    QPointer<DesktopAccount> _desktop;
    QPointer<GuestProfile> _guest;
};

} // namespace halvo
