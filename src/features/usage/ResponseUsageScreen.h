#pragma once
#include "domain/ResponseUsage.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QWidget>

namespace halvo {

class LoadingView;
class PageFrame;
class WorkspaceController;
struct RouteMatch;
struct WorkspaceChange;

// What a run used: the token figures, whether they are final, and the way to
// the run's tool calls when its agent is one of the workspace's non-chat
// agents. Built once from the loaded usage.
class ResponseUsageDetails : public QWidget {
    Q_OBJECT
public:
    ResponseUsageDetails(const ResponseUsage &usage, const AppContext &app, QWidget *parent = nullptr);

private:
    void _showToolCalls();

    ResponseUsage _usage;
    AppContext _app;
    QWidget *_toolCalls;
};

// The page "/usage/<run id>": loads the run's usage from the service when it
// opens (and again on "Try again") and shows it, a ring while it loads, or
// "Usage not reachable" for any failure.
class ResponseUsageScreen : public QWidget {
    Q_OBJECT
public:
    ResponseUsageScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    ResponseUsageScreen(const QString &runId, const AppContext &app, QWidget *parent = nullptr);

    const QString &runId() const { return _id; }
    // The run's usage from the service; fails with an empty
    // AgentRuntimeException without an address or token, or when either
    // changed while the request ran.
    QCoro::Task<ResponseUsage> load();

private:
    QCoro::Task<void> _show();

    QString _id;
    AppContext _app;
    PageFrame *_page;
    LoadingView *_loading;
    QWidget *_details = nullptr;
};

} // namespace halvo
