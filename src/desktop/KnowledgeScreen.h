#pragma once
#include "domain/Agent.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

class QHBoxLayout;

namespace halvo {

class AgentAvatar;
class FlowLayout;
class ThemedLabel;
struct WorkspaceChange;

// One agent that uses memory, as a chip that leads to its chat.
class KnowledgeAssignee : public QAbstractButton {
    Q_OBJECT
public:
    KnowledgeAssignee(const QString &agentId, QWidget *parent = nullptr);
    void showAgent(const Agent &agent);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    AgentAvatar *_avatar = nullptr;
    ThemedLabel *_name;
    QHBoxLayout *_row;
};

// "/knowledge": which agents use what they remember, and the knowledge that
// all of them share.
class KnowledgeScreen : public QWidget {
    Q_OBJECT
public:
    KnowledgeScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

private:
    void _onChange(const WorkspaceChange &change);
    void _showAgents();

    AppContext _app;
    ThemedLabel *_availableLabel;
    QWidget *_chips;
    FlowLayout *_flow;
    ThemedLabel *_none;
    QHash<QString, KnowledgeAssignee *> _assignees;
};

} // namespace halvo
