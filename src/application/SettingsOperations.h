#pragma once
#include "application/ControllerArea.h"
#include "domain/Enums.h"

#include <QCoroTask>
#include <QString>

namespace halvo {

// The user's settings on this device and the account's name and language.
// Each change is queued behind every other change of the workspace.
class SettingsOperations : public ControllerArea {
    Q_OBJECT
public:
    explicit SettingsOperations(WorkspaceController &controller);
    static SettingsOperations &of(WorkspaceController &controller)
    {
        return ControllerArea::of<SettingsOperations>(controller);
    }

    QCoro::Task<void> rememberWelcome();
    QCoro::Task<void> acceptAiConsent();
    QCoro::Task<void> setAppearance(Appearance appearance);
    QCoro::Task<void> setChatTextScale(double scale);
    // Stored at once; the account learns the language when it can.
    QCoro::Task<void> setLanguage(QString code);
    // The service is told first when the workspace has one.
    QCoro::Task<void> setProfileName(QString name);
    QCoro::Task<void> markRead(QString agentId);

private:
    QCoro::Task<void> _setLanguage(QString code);
    QCoro::Task<void> _setProfileName(QString name);
};

} // namespace halvo
