/*
 * Shows an agent's workspace in two tabs, its saved files and its logged tool calls, either as a
 * page of its own or embedded in a panel. Both lists load the same way: a coroutine asks the
 * service through a LoadingView, and the answer fills a LazyRows or brings up an empty page. Rows
 * and screen share one WorkspaceRowState; its optionals allow one opening and one download at a
 * time, and each change to them must be followed by _refreshRows. _folder is the folder in view,
 * and paths are relative to the workspace root, which is the empty path. Coroutines may outlive
 * the screen, so they hold a QPointer and check it after each wait.
 */
#include "features/workspace/WorkspaceScreen.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/WorkspaceFileClient.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/AgentNotFound.h"
#include "design/EmptyState.h"
#include "design/FirstLoad.h"
#include "design/GlyphButton.h"
#include "design/LazyRows.h"
#include "design/LoadingView.h"
#include "design/MessageBar.h"
#include "design/Navigation.h"
#include "design/OpenWorkspaceFile.h"
#include "design/PageFrame.h"
#include "design/Segments.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/WorkspaceDownloads.h"
#include "domain/WorkspaceChange.h"
#include "features/workspace/WorkspaceRows.h"
#include "l10n/Language.h"
#include "navigation/Routes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvo {

namespace {

// Used for the page's column and again for the tab strip, so neither grows wider than the other.
constexpr int contentWidth = 900;

EmptyState *emptyState(Text title, Text message, const QString &key, QWidget *parent)
{
    auto *state = new EmptyState(std::move(title), std::move(message), AvatarKind::nova, nullptr, parent);
    state->setObjectName(key);
    return state;
}

// Turns a missing answer into an exception, so the code awaiting it has one failure path for both
// a failed request and an outdated one. A real answer is passed on unchanged.
template <typename Answer> QCoro::Task<Answer> readAnswer(QCoro::Task<std::optional<Answer>> request)
{
    const std::optional<Answer> answer = co_await std::move(request);
    // None: the account or the service changed while the request ran.
    if (!answer)
        throw AgentRuntimeException();
    co_return *answer;
}

// Both tabs' loading views use this pair of texts.
const Text failureTitle{"Workspace not reachable", "Arbeitsbereich nicht erreichbar"};
const Text failureMessage{"Your files are kept. Check the server and try again.",
                          "Deine Dateien bleiben erhalten. Prüfe den Server und versuche es erneut."};

} // namespace

// The page form takes everything from the route: the agent's id, an optional run to narrow the
// calls to, and tab=executions to start on the second tab.
WorkspaceScreen::WorkspaceScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : WorkspaceScreen(false, match.parameter(QStringLiteral("id")), match.queryValue(QStringLiteral("runId")),
                      match.queryValue(QStringLiteral("tab")) == QStringLiteral("executions"), app, parent)
{
}

// The panel form has no run and starts on the files tab. Being embedded, it hides its back button
// at the root and leaves the back keys to its surroundings there.
WorkspaceScreen::WorkspaceScreen(const PanelArguments &arguments, const AppContext &app, QWidget *parent)
    : WorkspaceScreen(true, arguments.agentId, std::nullopt, false, app, parent)
{
}

// Both public constructors end here. _build has to run before _showAgent, which switches pages and
// sets the title of the bar made there.
WorkspaceScreen::WorkspaceScreen(bool embedded, const QString &agentId, std::optional<QString> runId,
                                 bool openExecutions, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app), _embedded(embedded), _id(agentId), _runId(std::move(runId)),
      _openExecutions(openExecutions), _state(std::make_shared<WorkspaceRowState>())
{
    setObjectName(QStringLiteral("workspace-screen"));
    // The rows hold the state by shared pointer, so these functions may exist longer than the
    // screen. With a captured this they could reach a deleted object; the QPointer becomes null
    // instead.
    QPointer<WorkspaceScreen> self(this);
    _state->open = [self](const WorkspaceEntry &entry, const QString &path) {
        if (!self)
            return;
        // Only directories and files call open from their rows, so whatever is not a directory is
        // treated as a file to preview.
        if (entry.kind == WorkspaceEntry::Kind::directory)
            self->_openFolder(path);
        else
            startDetached(self->_open(path), "opening a workspace file");
    };
    _state->download = [self](const QString &path, bool archive) {
        if (self)
            startDetached(self->_download(path, archive), "downloading from the workspace");
    };
    _build();
    _showAgent();
    // The controller may be null. _showAgent then finds no agent and leaves the not found page up,
    // and there is nothing to listen to.
    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, &WorkspaceScreen::_onChange);
    // The loads are handed over instead of started here, so building the screen sends no request
    // by itself.
    whenFirstShown(this, [this] {
        _loadFiles();
        _loadCalls();
    });
}

WorkspaceScreen::~WorkspaceScreen() = default;

bool WorkspaceScreen::executionsShown() const
{
    // The index follows the order of the segments: 0 is files, 1 is executions. _showTab relies on
    // the pages having been added to _tabPages in that same order.
    return _tabs && _tabs->selected() == 1;
}

void WorkspaceScreen::_build()
{
    // Holds two pages, the not found page and the workspace itself. Both are built once, so
    // _showAgent can switch between them as the agent disappears or returns.
    _pages = new QStackedLayout(this);

    PageOptions lost;
    lost.keys = QStringLiteral("workspace-lost");
    lost.onBack = [this] { backOrChats(this); };
    PageFrame *notFound = makeAgentNotFoundPage(
        {"Open a workspace from your agent list.", "Öffne einen Arbeitsbereich aus deiner Agentenliste."}, lost, this);
    notFound->setObjectName(QStringLiteral("workspace-not-found"));
    _notFound = notFound;
    _pages->addWidget(_notFound);

    PageOptions options;
    options.keys = QStringLiteral("workspace");
    // In a folder the bar's back button goes up one level first; it leaves the screen only from
    // the root.
    options.onBack = [this] { _leaveOrUp(); };
    // The tabs over the tab's content, centred and at most 900 pixels wide;
    // the lists in the tabs scroll on their own.
    options.maximumWidth = contentWidth;
    options.margins = {16, 4, 16, 0};
    options.spacing = 8;
    options.scrolls = false;
    auto *page = new PageFrame(Text(QString()), options, this);
    _main = page;
    _bar = page->topBar();
    auto *refresh = GlyphButton::make(page, QStringLiteral("refresh"), QStringLiteral("workspace-refresh"),
                                      {"Refresh files and executions", "Dateien und Ausführungen aktualisieren"}, 22,
                                      40, GlyphButton::Feel::standard);
    // Reloads both tabs, whichever is in front, and keeps the folder in view.
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        _loadFiles();
        _loadCalls();
    });
    _bar->addAction(refresh);

    QVBoxLayout *column = page->column();
    QWidget *body = column->parentWidget();

    // The segments start with empty labels; the bindings below supply the visible and the
    // accessible names.
    _tabs = new Segments({QString(), QString()}, 0, [this](int index) { _showTab(index); }, body);
    _tabs->setObjectName(QStringLiteral("workspace-tabs"));
    _tabs->buttons().at(0)->setObjectName(QStringLiteral("workspace-tab-files"));
    _tabs->buttons().at(1)->setObjectName(QStringLiteral("workspace-tab-executions"));
    bindText(_tabs->buttons().at(0), {"Files", "Dateien"});
    bindText(_tabs->buttons().at(0), {"Files", "Dateien"}, TextSlot::accessibleName);
    bindText(_tabs->buttons().at(1), {"Executions", "Ausführungen"});
    bindText(_tabs->buttons().at(1), {"Executions", "Ausführungen"}, TextSlot::accessibleName);
    _tabs->setMaximumWidth(contentWidth);
    column->addWidget(_tabs, 0, Qt::AlignHCenter);
    _tabs->setMinimumWidth(280);

    _tabPages = new QStackedWidget(body);

    // Files
    auto *files = new QWidget;
    auto *filesColumn = new QVBoxLayout(files);
    filesColumn->setContentsMargins(0, 0, 0, 0);
    filesColumn->setSpacing(4);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(4);
    _upButton = GlyphButton::make(files, QStringLiteral("arrow_back"), QStringLiteral("workspace-up"),
                                  {"Back", "Zurück"}, 20, 40, GlyphButton::Feel::standard);
    connect(_upButton, &QAbstractButton::clicked, this, &WorkspaceScreen::_up);
    pathRow->addWidget(_upButton);
    _pathLine = new ThemedLabel({}, currentTheme().text.titleMedium, files);
    _pathLine->setObjectName(QStringLiteral("workspace-path"));
    _pathLine->setSingleLine(true);
    pathRow->addWidget(_pathLine, 1);
    _zipFolder = GlyphButton::make(files, QStringLiteral("folder_zip"), QStringLiteral("workspace-zip-folder"),
                                   {"Download this folder as ZIP", "Diesen Ordner als ZIP herunterladen"}, 20, 40,
                                   GlyphButton::Feel::standard);
    // _folder is read at the click, so the button always archives the folder then in view. At the
    // root it passes the empty path.
    connect(_zipFolder, &QAbstractButton::clicked, this, [this] {
        startDetached(_download(_folder, true), "downloading a workspace folder");
    });
    pathRow->addWidget(_zipFolder);
    filesColumn->addLayout(pathRow);
    auto *note = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), files);
    note->setObjectName(QStringLiteral("workspace-files-note"));
    bindText(note, {"Here you see the files this agent has actually saved. You download a file directly, a folder as ZIP.",
                    "Hier siehst du die tatsächlich gespeicherten Dateien dieses Agenten. Eine Datei lädst du direkt, "
                    "einen Ordner als ZIP."});
    filesColumn->addWidget(note);
    _files = new LoadingView(failureTitle, failureMessage, QStringLiteral("workspace-files"), files);
    // The list and the empty page sit in one stack inside the loading view, so an empty folder
    // counts as a successful load and not as a failure.
    _filesContent = new QStackedWidget;
    _rows = new LazyRows(_filesContent);
    _rows->setObjectName(QStringLiteral("workspace-files-list"));
    _filesContent->addWidget(_rows);
    _filesEmpty = emptyState({"The folder is still empty", "Der Ordner ist noch leer"},
                             {"Files your agent creates with Bash or loads from a repository appear here.",
                              "Dateien, die dein Agent mit Bash anlegt oder aus einem Repository lädt, erscheinen hier."},
                             QStringLiteral("workspace-files-empty"), _filesContent);
    _filesContent->addWidget(_filesEmpty);
    _files->setContent(_filesContent);
    connect(_files, &LoadingView::retryRequested, this, &WorkspaceScreen::_loadFiles);
    filesColumn->addWidget(_files, 1);
    _tabPages->addWidget(files);

    // Executions
    _calls = new LoadingView(failureTitle, failureMessage, QStringLiteral("workspace-calls"));
    _callsContent = new QStackedWidget;
    _callRows = new LazyRows(_callsContent);
    _callRows->setObjectName(QStringLiteral("workspace-calls-list"));
    bindText(_callRows, {"Executions", "Ausführungen"}, TextSlot::accessibleName);
    _callsContent->addWidget(_callRows);
    // A run narrows the tool calls to one answer. It also changes the empty text here and the
    // first tab below.
    const bool ofRun = _runId.has_value();
    _callsEmpty = emptyState(ofRun ? Text("No tool calls for this answer", "Keine Tool-Aufrufe für diese Antwort")
                                   : Text("No tool calls yet", "Noch keine Werkzeugaufrufe"),
                             {"A chat answer is no proof of execution yet. Actual commands and results are logged here.",
                              "Eine Chatantwort ist noch kein Ausführungsnachweis. Tatsächliche Befehle und Ergebnisse "
                              "werden hier protokolliert."},
                             QStringLiteral("workspace-calls-empty"), _callsContent);
    _callsContent->addWidget(_callsEmpty);
    _calls->setContent(_callsContent);
    connect(_calls, &LoadingView::retryRequested, this, &WorkspaceScreen::_loadCalls);
    _tabPages->addWidget(_calls);

    column->addWidget(_tabPages, 1);
    _pages->addWidget(_main);

    // A run opens the executions tab even when the route did not ask for it. The strip and the
    // pages are separate widgets, so both are set to keep them on the same tab.
    const int first = _openExecutions || ofRun ? 1 : 0;
    _tabs->setSelected(first);
    _tabPages->setCurrentIndex(first);
    // Sets the path line, the up button and the bar's back button for the root, where every screen
    // starts.
    _showFolderLine();
}

void WorkspaceScreen::_showAgent()
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const std::optional<Agent> agent = workspace ? workspace->agent(_id) : std::nullopt;
    // A missing controller, workspace or agent all end on the not found page. It is chosen anew on
    // every call, so an agent that comes back brings its workspace back too.
    _pages->setCurrentWidget(agent ? _main : _notFound);
    if (!agent)
        return;
    // The title for a run does not contain the agent's name, so it returns before the name is
    // read.
    if (_runId) {
        _bar->setTitle({"Executions of this answer", "Ausführungen dieser Antwort"});
        return;
    }
    // The name is copied because the agent is a local value, while the title's function can be
    // evaluated again later.
    const QString name = agent->name();
    _bar->setTitle(Text([name] { return name + tx(" · Workspace", " · Arbeitsbereich"); }));
}

void WorkspaceScreen::_onChange(const WorkspaceChange &change)
{
    // Other changes are ignored, since only these can decide whether the agent exists and what it
    // is called.
    if (change.everything || change.agents || change.account)
        _showAgent();
}

void WorkspaceScreen::_showTab(int index)
{
    _tabs->setSelected(index);
    _tabPages->setCurrentIndex(index);
}

void WorkspaceScreen::_showFolderLine()
{
    // A folder such as src/lib is shown as /workspace/src/lib. The root gets no trailing slash.
    _pathLine->setText(_folder.isEmpty() ? QStringLiteral("/workspace") : QStringLiteral("/workspace/") + _folder);
    _upButton->setEnabled(!_folder.isEmpty());
    // Only the embedded root hides the back button, as there is no level above it within the
    // panel. Inside a folder it is needed to go up.
    _bar->setBackHidden(_embedded && _folder.isEmpty());
    _zipFolder->setEnabled(!_state->downloading);
    // The optional is compared with the folder's path. At the root that path is empty, yet an
    // optional without a value still differs from it, so the button spins only while the root
    // itself is being archived.
    _zipFolder->setSpinning(_state->downloading == _folder);
}

void WorkspaceScreen::_refreshRows()
{
    // The cast skips whatever is no file row, such as the note about a shortened list. Rows made
    // later need no call, because their constructor reads the state.
    for (int row = 0; row < _rows->rowCount(); ++row)
        if (auto *file = qobject_cast<WorkspaceFileRow *>(_rows->rowWidget(row)))
            file->refresh();
    _showFolderLine();
}

// --- Loading ------------------------------------------------------------------------

void WorkspaceScreen::_loadFiles()
{
    // Passes a copy of the current folder, so _folder must be set before this is called.
    startDetached(_showFiles(_folder), "listing a workspace folder");
}

void WorkspaceScreen::_loadCalls()
{
    startDetached(_showCalls(), "reading the workspace's tool calls");
}

// The folder is taken by value: a coroutine keeps its value parameters across a wait, while a
// reference could dangle by then.
QCoro::Task<void> WorkspaceScreen::_showFiles(QString folder)
{
    QPointer<WorkspaceScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    const std::optional<QJsonObject> answer
        = co_await _files->load(readAnswer(WorkspaceFileClient(reader).list(_id, std::move(folder))));
    // The order of the tests matters, since the screen may be gone after the wait. Without an
    // answer the rows stay as they are.
    if (self && answer)
        _setFiles(WorkspaceListing::fromJson(*answer));
}

QCoro::Task<void> WorkspaceScreen::_showCalls()
{
    QPointer<WorkspaceScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    // _runId goes along with the request; without a value the calls are not tied to one answer.
    const std::optional<JsonListAnswer> answer
        = co_await _calls->load(readAnswer(WorkspaceFileClient(reader).toolCalls(_id, _runId)));
    if (self && answer)
        _setCalls(WorkspaceExecution::listFrom(*answer));
}

void WorkspaceScreen::_setFiles(const WorkspaceListing &listing)
{
    if (listing.entries.isEmpty()) {
        // The old rows are dropped before the empty page comes up. With zero rows no factory is
        // needed.
        _rows->setRows(0, WorkspaceFileRow::height, {});
        _filesContent->setCurrentWidget(_filesEmpty);
        return;
    }
    const QList<WorkspaceEntry> entries = listing.entries;
    const QString folder = _folder;
    const std::shared_ptr<WorkspaceRowState> state = _state;
    // A shortened listing gets one more row for the note. With 1,000 entries that makes 1,001
    // rows, and index 1000 is the note.
    const int count = int(entries.size()) + (listing.truncated ? 1 : 0);
    // The factory runs whenever a row comes into view, long after this method has returned, so it
    // owns copies of what it needs. The captured folder also keeps the paths of this listing fixed
    // when _folder changes before the next one arrives.
    _rows->setRows(count, WorkspaceFileRow::height, [entries, folder, state](int row, QWidget *parent) -> QWidget * {
        if (row < entries.size()) {
            const WorkspaceEntry &entry = entries.at(row);
            return new WorkspaceFileRow(entry, workspaceChildPath(folder, entry.name), state, parent);
        }
        auto *more = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), parent);
        more->setObjectName(QStringLiteral("workspace-truncated"));
        more->setAlignment(Qt::AlignCenter);
        bindText(more, {"The first 1,000 entries are shown.", "Es werden die ersten 1.000 Einträge angezeigt."});
        return more;
    });
    _filesContent->setCurrentWidget(_rows);
}

void WorkspaceScreen::_setCalls(const QList<WorkspaceExecution> &calls)
{
    // The factory below reads _callList each time it makes a row, so the list has to be replaced
    // before the rows are.
    _callList = calls;
    // Open rows are remembered by index. The same index can mean another call in the new list, so
    // a reload closes all of them.
    _openCalls.clear();
    if (calls.isEmpty()) {
        _callRows->setRows(0, 1, {});
        _callsContent->setCurrentWidget(_callsEmpty);
        return;
    }
    // A first guess (one title line, closed); a row made measures itself.
    const int guess = WorkspaceExecutionRow::closedHeightGuess();
    // Open rows are guessed 200 pixels taller than closed ones: with a guess of 63 that is 263.
    _callRows->setRows(
        int(calls.size()), [this, guess](int row, int) { return _openCalls.contains(row) ? guess + 200 : guess; },
        [this](int row, QWidget *parent) -> QWidget * {
            if (row < 0 || row >= _callList.size())
                return nullptr;
            auto *widget = new WorkspaceExecutionRow(_callList.at(row), row, parent);
            // A row that is made again after its widget was dropped gets its open state back from
            // _openCalls. This emits no expandedChanged, so the set is not touched.
            if (_openCalls.contains(row))
                widget->setExpanded(true);
            // A tap is recorded in the set, which outlives the row's widget, and only then is the
            // row measured again, so a height guess asked for at that point already sees the new
            // state.
            connect(widget, &WorkspaceExecutionRow::expandedChanged, this, [this, row](bool expanded) {
                if (expanded)
                    _openCalls.insert(row);
                else
                    _openCalls.remove(row);
                _callRows->remeasure(row);
            });
            return widget;
        });
    _callsContent->setCurrentWidget(_callRows);
}

// --- Folders -------------------------------------------------------------------------

void WorkspaceScreen::_openFolder(const QString &path)
{
    // The folder comes first, because both the path line and the load read it. The marks for a
    // running download are set anew for the new folder as well.
    _folder = path;
    _showFolderLine();
    _loadFiles();
}

void WorkspaceScreen::_up()
{
    // The root has no parent, so nothing is reloaded there.
    if (_folder.isEmpty())
        return;
    _openFolder(workspaceParentFolder(_folder));
}

void WorkspaceScreen::_leaveOrUp()
{
    if (!_folder.isEmpty())
        _up();
    else
        backOrChats(this);
}

void WorkspaceScreen::keyPressEvent(QKeyEvent *event)
{
    // Left counts only with Alt as the sole modifier; a plain Left, or Alt with Shift, goes on to
    // the base class.
    const bool back = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    // A system back leaves only from the root; in a folder it goes up. The
    // embedded view stays in its chat.
    if (back && (!_folder.isEmpty() || !_embedded)) {
        _leaveOrUp();
        return;
    }
    // Whatever is not handled goes to the base class, which ignores it so that a parent can react.
    // This includes the back keys at the embedded root.
    QWidget::keyPressEvent(event);
}

// --- Opening and downloading ---------------------------------------------------------

QCoro::Task<void> WorkspaceScreen::_open(QString path)
{
    // One preview at a time: a second call returns without touching the mark of the first.
    if (_state->opening)
        co_return;
    // Taken before the first wait, while this is certainly alive.
    QPointer<WorkspaceScreen> self(this);
    _state->opening = path;
    _refreshRows();
    // Handed to the opener so that a download can be started from there. It may be called after
    // this coroutine has ended, so it checks the screen for itself.
    std::function<void()> download = [self, path] {
        if (self)
            startDetached(self->_download(path, false), "downloading a workspace file");
    };
    try {
        co_await openWorkspaceFile(this, _app, _id, std::move(download), path);
    } catch (...) {
        // Every exception ends in this one message, and it is left out when the screen is gone or
        // hidden. The mark is still cleared below.
        if (self && self->isVisible())
            showMessageBar(self, tx("This file could not be opened.", "Diese Datei konnte nicht geöffnet werden."));
    }
    // No member may be touched once the screen is gone, so this check comes before the state is
    // reset.
    if (!self)
        co_return;
    // Reached after success and failure alike. If the mark stayed, no row could open anything
    // again.
    _state->opening.reset();
    _refreshRows();
}

QCoro::Task<void> WorkspaceScreen::_download(QString path, bool archive)
{
    // Tests whether a download is running, not which path it has. The root's empty path therefore
    // blocks a second download like any other.
    if (_state->downloading)
        co_return;
    QPointer<WorkspaceScreen> self(this);
    _state->downloading = path;
    _refreshRows();
    // Address and token are fetched once before the wait, so the whole download uses the same
    // account values.
    const WorkspaceFileAccount account = workspaceFileAccount(this, _app.workspace);
    WorkspaceDownloadOptions options;
    options.saveAs = workspaceSaveName(path, archive);
    // The local copy shares ownership of the service. The download gets only a reference, and this
    // copy keeps the object alive during the wait even when the screen and its context go away.
    const std::shared_ptr<const AgentRuntime> service = _app.service;
    try {
        // The message uses the name the download returns, which need not be the one asked for in
        // saveAs.
        const QString name
            = co_await downloadWorkspaceFile(_id, account.address, account.stillWanted, path, account.token, *service,
                                             std::move(options));
        if (self && self->isVisible())
            showMessageBar(self, archive ? tx(QStringLiteral("“") + name
                                                  + QStringLiteral("” is now on this device. You find the ZIP in the "
                                                                   "Files app under Halvo."),
                                              QStringLiteral("„") + name
                                                  + QStringLiteral("“ liegt jetzt auf diesem Gerät. Du findest das ZIP "
                                                                   "in der Dateien-App unter Halvo."))
                                         : tx(QStringLiteral("“") + name
                                                  + QStringLiteral("” is now on this device. You find it in the Files "
                                                                   "app under Halvo."),
                                              QStringLiteral("„") + name
                                                  + QStringLiteral("“ liegt jetzt auf diesem Gerät. Du findest sie in "
                                                                   "der Dateien-App unter Halvo.")));
    } catch (...) {
        // Covers every failure of the download. The two texts differ only in naming a folder or a
        // file.
        if (self && self->isVisible())
            showMessageBar(self, archive ? tx("The folder could not be downloaded.",
                                              "Der Ordner konnte nicht heruntergeladen werden.")
                                         : tx("The file could not be downloaded.",
                                              "Die Datei konnte nicht heruntergeladen werden."));
    }
    if (!self)
        co_return;
    // Ends the download for all rows, and the refresh then enables their buttons and the folder's
    // ZIP button again. Without the reset every later download would return at the first check.
    _state->downloading.reset();
    _refreshRows();
}

} // namespace halvo
