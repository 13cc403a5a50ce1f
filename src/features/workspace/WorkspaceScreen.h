#pragma once
#include "application/rules/WorkspaceRules.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QJsonObject>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;

namespace halvo {

class EmptyState;
class GlyphButton;
class LazyRows;
class LoadingView;
class ScreenTopBar;
class Segments;
class ThemedLabel;
struct RouteMatch;
struct WorkspaceChange;
struct WorkspaceRowState;

// "/workspaces/<agent id>" and the chat's side panel: what the agent really
// did in its workspace on the service. The files tab walks the folders,
// previews a file and downloads a file, or a folder as ZIP, into
// Documents/Halvo; the executions tab lists the agent's tool calls (those of
// one answer with a run id). Nothing of it is kept: each listing and the log
// are read from the service when the screen starts, on refresh and when the
// folder changes, and only the newest request of a tab is shown.
class WorkspaceScreen : public QWidget {
    Q_OBJECT
public:
    WorkspaceScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    // Embedded in the chat's side panel (panels::workspace).
    WorkspaceScreen(const PanelArguments &arguments, const AppContext &app, QWidget *parent = nullptr);
    ~WorkspaceScreen() override;

    const QString &folder() const { return _folder; }
    bool executionsShown() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    WorkspaceScreen(bool embedded, const QString &agentId, std::optional<QString> runId, bool openExecutions,
                    const AppContext &app, QWidget *parent);
    void _build();
    void _showAgent();
    void _onChange(const WorkspaceChange &change);
    void _showTab(int index);
    void _showFolderLine();
    void _refreshRows();

    void _loadFiles();
    void _loadCalls();
    QCoro::Task<void> _showFiles(QString folder);
    QCoro::Task<void> _showCalls();
    void _setFiles(const WorkspaceListing &listing);
    void _setCalls(const QList<WorkspaceExecution> &calls);

    void _openFolder(const QString &path);
    void _up();
    void _leaveOrUp();
    QCoro::Task<void> _open(QString path);
    QCoro::Task<void> _download(QString path, bool archive);

    AppContext _app;
    bool _embedded;
    QString _id;
    std::optional<QString> _runId;
    bool _openExecutions;

    QString _folder;
    std::shared_ptr<WorkspaceRowState> _state;

    QStackedLayout *_pages = nullptr;
    QWidget *_notFound = nullptr;
    QWidget *_main = nullptr;
    ScreenTopBar *_bar = nullptr;
    Segments *_tabs = nullptr;
    QStackedWidget *_tabPages = nullptr;
    GlyphButton *_upButton = nullptr;
    ThemedLabel *_pathLine = nullptr;
    GlyphButton *_zipFolder = nullptr;
    LoadingView *_files = nullptr;
    QStackedWidget *_filesContent = nullptr;
    LazyRows *_rows = nullptr;
    EmptyState *_filesEmpty = nullptr;
    LoadingView *_calls = nullptr;
    QStackedWidget *_callsContent = nullptr;
    LazyRows *_callRows = nullptr;
    EmptyState *_callsEmpty = nullptr;
    // The log shown, and which of its rows are open (rows are made again as
    // they scroll into view).
    QList<WorkspaceExecution> _callList;
    QSet<int> _openCalls;
};

} // namespace halvo
