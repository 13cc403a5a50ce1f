#pragma once
#include "domain/Approval.h"
#include "domain/WorkspaceChange.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QList>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace halvo {

class ApprovalCard;
class EmptyState;
class LazyRows;
class Segments;

// "/approvals": what the agents want to do and wait for the user's consent
// for, open requests and the history of decided ones. The cards follow the
// workspace; deciding runs the same controller operation as the chat's card.
class ApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    ApprovalsScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

    // 0: open requests, 1: history.
    int tab() const { return _tab; }
    void setTab(int tab);
    // The ids of the cards shown, in order.
    QStringList shownIds() const;

private:
    void _workspaceChanged(const WorkspaceChange &change);
    void _showCards();
    QCoro::Task<void> _decide(QString approvalId, ApprovalStatus decision);
    QWidget *_makeCard(int row, QWidget *parent);

    // One card of the list: the approval and its agent's name.
    struct Shown {
        Approval approval;
        std::optional<QString> agentName;
    };

    AppContext _app;
    int _tab = 0;
    QSet<QString> _saving;

    Segments *_segments;
    QStackedWidget *_body;
    LazyRows *_list;
    EmptyState *_openEmpty;
    EmptyState *_historyEmpty;
    QList<Shown> _shown;
    int _shownTab = -1;
};

} // namespace halvo
