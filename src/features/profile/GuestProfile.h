#pragma once
#include "features/profile/ProfileParts.h"
#include "navigation/AppContext.h"

#include <QJsonObject>
#include <QWidget>

namespace halvo {

class CompactRow;
class TokenUsagePanel;
class VersionInfo;
struct WorkspaceChange;

// The profile of a guest, at every width: guest chats stay on this device,
// an invitation to a free account, the guest allowance, the appearance and
// language, and the way out of guest mode.
class GuestProfile : public QWidget {
    Q_OBJECT
public:
    GuestProfile(const AppContext &app, QWidget *parent = nullptr);

    // The allowance shown until the service told the guest's own.
    static QJsonObject defaultAllowance();

private:
    void _update(const WorkspaceChange &change);
    QCoro::Task<void> _leave();
    void _refreshUsage();

    AppContext _app;
    TokenUsagePanel *_usage;
    LookRows _look;
    VersionInfo *_version;
};

} // namespace halvo
