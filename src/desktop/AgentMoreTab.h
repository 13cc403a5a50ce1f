#pragma once
#include "desktop/SettingsCard.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QWidget>

class QPushButton;

namespace halvo {

// The settings panel's "More" tab: the agent's time zone, and the danger
// zone that pauses or resumes, resets and deletes the agent.
class AgentMoreTab : public QWidget {
    Q_OBJECT
public:
    AgentMoreTab(const AppContext &app, QString agentId, AgentTexts &texts, QWidget *parent = nullptr);

    QCoro::Task<void> togglePause();
    QCoro::Task<void> reset();
    QCoro::Task<void> remove();

private:
    std::optional<Agent> _agent() const;

    AppContext _app;
    QString _agentId;
};

} // namespace halvo
