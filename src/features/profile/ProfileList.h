#pragma once
#include "features/profile/ProfileParts.h"
#include "navigation/AppContext.h"

#include <QWidget>

namespace halvo {

class CompactRow;
class PageFrame;
class ProfileHeader;
class UsageRow;
class VersionInfo;
struct WorkspaceChange;

// The profile on narrow windows: the user's name, the account's token usage,
// the rows that lead to the settings, the news and the account, sign-out and
// account deletion, and the version line.
class ProfileList : public QWidget {
    Q_OBJECT
public:
    ProfileList(const AppContext &app, QWidget *parent = nullptr);

private:
    void _update(const WorkspaceChange &change);
    void _showAccount();

    AppContext _app;
    PageFrame *_page;
    ProfileHeader *_header;
    QWidget *_usageCard;
    UsageRow *_usage;
    LookRows _look;
    CompactRow *_account;
    CompactRow *_changePassword;
    CompactRow *_deleteAccount;
    VersionInfo *_version;
};

} // namespace halvo
