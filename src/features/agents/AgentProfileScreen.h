#pragma once
#include "design/TextBinding.h"
#include "domain/Agent.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace halvo {

class AgentAvatar;
class CompactRow;
class FormGroup;
class PageFrame;
class SwitchRow;
class ThemedLabel;
struct WorkspaceChange;

// "/chats/agent/<id>": the agent's face and name, and the rows that lead to
// everything that can be changed about it. Follows the workspace in place:
// rows appear and go with the agent's type, pause state and the connection.
class AgentProfileScreen : public QWidget {
    Q_OBJECT
public:
    AgentProfileScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

    // Saving from the text sheets: the agent is read again by id, so that
    // whatever changed while the sheet was open stays.
    QCoro::Task<void> saveName(QString name);
    QCoro::Task<void> saveInstructions(QString instructions);

private:
    std::optional<Agent> _agent() const;
    bool _connected() const;
    void _onChange(const WorkspaceChange &change);
    void _sync();
    void _openPanelPage(const char *panel, const Text &title, const QString &keys);
    QCoro::Task<void> _update(Agent::Changes changes);
    QCoro::Task<void> _reset();
    QCoro::Task<void> _delete();

    QString _id;
    AppContext _app;
    QStackedLayout *_pages;
    PageFrame *_page;
    PageFrame *_notFound;
    AgentAvatar *_avatar = nullptr;
    std::optional<AvatarKind> _avatarKind;
    QWidget *_avatarPlace;
    ThemedLabel *_name;
    ThemedLabel *_status;
    CompactRow *_nameRow;
    CompactRow *_roleRow;
    CompactRow *_knowledgeRow;
    CompactRow *_activateRow;
    QWidget *_toolsLabel;
    FormGroup *_tools;
    CompactRow *_googleRow;
    CompactRow *_mailboxRow;
    SwitchRow *_pauseRow;
};

} // namespace halvo
