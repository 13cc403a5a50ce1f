/*
 * Holds the frame of the chat page: header, message list, banner, approvals, suggestions, composer
 * and side panel. State lives in members such as _panel, _sending and _conversation; handlers
 * change them and call _refresh, which works out the whole view anew and hands it to the children.
 * Workspace changes come in through _onChange, which either rescans everything or updates the
 * message sets for the ids named. The chat widgets are built by the first _refresh that finds the
 * agent; until then only the not-found page exists. Work that waits runs detached and checks that
 * the page still exists before it touches members.
 */
#include "features/chat/ChatScreen.h"

#include "application/Detached.h"
#include "application/SettingsOperations.h"
#include "application/ConversationOperations.h"
#include "application/AgentOperations.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/ToolGroupClient.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/AgentNotFound.h"
#include "design/CardPainter.h"
#include "design/FirstLoad.h"
#include "design/HalvoStyle.h"
#include "design/MessageBar.h"
#include "design/Navigation.h"
#include "design/OpenWorkspaceFile.h"
#include "design/ReportActions.h"
#include "design/RunAction.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/ChatApprovals.h"
#include "features/chat/ChatComposer.h"
#include "features/chat/ChatHeader.h"
#include "features/chat/ChatPanelViews.h"
#include "features/chat/ChatSidePanel.h"
#include "features/chat/ChatSuggestions.h"
#include "features/chat/ComposerField.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"
#include "navigation/PanelViews.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

// A file chip's file in its preview; the preview's download button saves it
// as the chip's own download does.
QCoro::Task<void> openChipFile(QWidget *page, AppContext app, QPointer<ChatMessageList> list, QString agentId,
                               QString path)
{
    // The callback may be called after the list has gone, so it holds a QPointer. It copies the
    // path here, before the call below moves it away.
    std::function<void()> save = [list, path] {
        if (list)
            list->saveFile(path);
    };
    co_await openWorkspaceFile(page, std::move(app), std::move(agentId), std::move(save), std::move(path));
}

// The row of chat column and side panel; the page places both itself.
class ChatRow : public QWidget {
public:
    using QWidget::QWidget;
    // Set by _buildChat to run _layoutRow.
    std::function<void()> onResize;

protected:
    // The row has no layout of its own, so its children keep their old geometry on a resize unless
    // the page places them again.
    void resizeEvent(QResizeEvent *) override
    {
        if (onResize)
            onResize();
    }
};

// The band above the composer while the agent takes a break, as wide as
// the composer below it.
class PausedBanner : public QWidget {
public:
    using QWidget::QWidget;
    // Needs the banner's layout to be set already. The card is painted side pixels in from both
    // edges and the text starts 16 further in: with side 10 the card begins at 10 and the text at
    // 26.
    void setSide(int side)
    {
        _side = side;
        layout()->setContentsMargins(side + 16, 8, side + 8, 6);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        CardLook look;
        look.fill = themeColor(ColorRole::surfaceContainerHighest);
        look.radius = 14;
        paintCard(painter, QRectF(rect()).adjusted(_side, 4, -_side, -2), look);
    }

private:
    int _side = 10;
};

// Runs a load whose failure the page ignores (it keeps what it has).
template <typename T> QCoro::Task<void> quietly(QCoro::Task<T> task)
{
    try {
        // The result is dropped, which turns a task of any type into the plain one that
        // startDetached is given here.
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

ChatScreen::ChatScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : ChatScreen(match.parameter(QStringLiteral("id")), app, parent)
{
}

ChatScreen::ChatScreen(const QString &agentId, const AppContext &app, QWidget *parent)
    : QWidget(parent), _id(agentId), _app(app)
{
    setObjectName(QStringLiteral("chat-screen"));
    // Has to come before _reload, which ends in _refresh and switches the pages of _stack.
    _build();
    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, &ChatScreen::_onChange);
    // With a known agent this first pass also builds the chat widgets. Without a workspace it
    // shows the not-found page.
    _reload();
    whenFirstShown(this, [this] { _firstFrame(); });
    // Command descriptions and the status line are worked out in the current
    // language: a change of language shows them anew, the draft stays.
    onLanguageChange(this, [this] {
        // Before the chat is built there is only the not-found page, which has none of these
        // texts.
        if (_chat)
            _refresh();
    });
}

// Replies of this chat count as unread again once the page is gone (the
// open-chat handle lets go with it).
ChatScreen::~ChatScreen() = default;

// Splits the row so that both parts add up to its width. Below aloneBelow the panel takes
// everything and the chat gets 0, which _layoutRow reads as hidden. Above that, a row of 1200 with
// a panel of 400 leaves 800 for the chat.
ChatScreen::RowWidths ChatScreen::rowWidths(int rowWidth)
{
    if (rowWidth < ChatSidePanel::aloneBelow)
        return {0, rowWidth};
    const int panel = ChatSidePanel::widthFor(rowWidth);
    return {rowWidth - panel, panel};
}

// --- Building ----------------------------------------------------------------

void ChatScreen::_build()
{
    // Only the not-found page is made here; _refresh adds the chat page once the agent is known.
    _stack = new QStackedLayout(this);

    PageOptions notFound;
    notFound.back = BackControl::narrowOnly;
    notFound.keys = QStringLiteral("chat-not-found");
    _notFound = makeAgentNotFoundPage({"Open an agent from your chat list.", "Öffne einen Agenten aus deiner Chatliste."},
                                      std::move(notFound), this);
    _notFound->setObjectName(QStringLiteral("chat-not-found"));
    _stack->addWidget(_notFound);
}

void ChatScreen::_buildChat()
{
    // Assigned first, because _refresh tests _chat to decide whether to build, and _applyWidth at
    // the end of this method calls _refresh again.
    _chat = new QWidget(this);
    auto *page = new QVBoxLayout(_chat);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    _header = new ChatHeader(_chat);
    connect(_header, &ChatHeader::backClicked, this, [this] { backOrChats(this); });
    connect(_header, &ChatHeader::titleClicked, this, [this] {
        if (_guest())
            return;
        if (_desktop()) {
            _panel = QStringLiteral("settings");
            _refresh();
        } else {
            _push(locations::agentProfile(_id));
        }
    });
    connect(_header, &ChatHeader::filesClicked, this, [this] { _push(locations::workspaceFiles(_id)); });
    connect(_header, &ChatHeader::panelClicked, this, &ChatScreen::_togglePanel);
    // The status is read at the moment of the click, so the same button pauses or resumes by what
    // holds then.
    connect(_header, &ChatHeader::pauseClicked, this, [this] {
        _setAgentStatus(_paused() ? AgentStatus::active : AgentStatus::paused);
    });
    connect(_header, &ChatHeader::callClicked, this, &ChatScreen::_openCall);
    // Every menu value other than "profile" is passed on to _changeContext as it is.
    connect(_header, &ChatHeader::menuChosen, this, [this](const QString &value) {
        if (value == QLatin1String("profile"))
            _openProfile();
        else
            startDetached(_changeContext(value), "changing the chat context");
    });
    page->addWidget(_header);

    auto *row = new ChatRow(_chat);
    row->onResize = [this] { _layoutRow(); };
    _row = row;
    page->addWidget(_row, 1);

    _column = new QWidget(_row);
    _column->setObjectName(QStringLiteral("chat-column"));
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _list = new ChatMessageList(_app, _id, _column);
    connect(_list, &ChatMessageList::snackRequested, this, &ChatScreen::_snack);
    // An empty tab becomes nullopt, because _openSettings treats a missing tab as a case of its
    // own and goes to the profile page on narrow windows.
    connect(_list, &ChatMessageList::settingsRequested, this, [this](const QString &tab, const QString &tool) {
        _openSettings(tab.isEmpty() ? std::nullopt : std::optional<QString>(tab), tool);
    });
    connect(_list, &ChatMessageList::mailboxRequested, this, &ChatScreen::_openMailbox);
    // Stands between the list's report buttons and the work behind them: requests go in, and the
    // busy state comes back to the list.
    auto *reports = new ReportActions(this, _app, _id);
    connect(_list, &ChatMessageList::reportActionRequested, reports, &ReportActions::request);
    connect(reports, &ReportActions::busyChanged, _list, &ChatMessageList::setReportBusy);
    // A signal handler cannot await, so the coroutine is started detached. The string names the
    // work.
    connect(_list, &ChatMessageList::replayRequested, this,
            [this](const QString &id) { startDetached(_replay(id), "replaying a message"); });
    connect(_list, &ChatMessageList::reportRequested, this,
            [this](const QString &id) { startDetached(_report(id), "reporting an answer"); });
    connect(_list, &ChatMessageList::memoryRequested, this, &ChatScreen::_openMemorySheet);
    _list->setFileOpener([this](QString agentId, QString path) {
        return openChipFile(this, _app, _list, std::move(agentId), std::move(path));
    });
    _showToolNames();
    column->addWidget(_list, 1);

    _pausedBanner = new PausedBanner(_column);
    _pausedBanner->setObjectName(QStringLiteral("chat-paused-banner"));
    auto *banner = new QHBoxLayout(_pausedBanner);
    auto *bannerText = new ThemedLabel({}, currentTheme().text.bodySmall.withSize(12), _pausedBanner);
    bindText(bannerText, Text("This agent is taking a break right now.", "Dieser Agent macht gerade Pause."));
    banner->addWidget(bannerText, 1, Qt::AlignVCenter);
    auto *resume = new QPushButton(_pausedBanner);
    resume->setObjectName(QStringLiteral("chat-resume"));
    setButtonVariant(resume, ButtonVariant::text);
    bindText(resume, Text("Resume", "Fortsetzen"));
    bindText(resume, Text("Resume", "Fortsetzen"), TextSlot::accessibleName);
    connect(resume, &QPushButton::clicked, this, [this] { _setAgentStatus(AgentStatus::active); });
    banner->addWidget(resume, 0, Qt::AlignVCenter);
    _pausedBanner->hide();
    column->addWidget(_pausedBanner);

    // The pending approvals of this agent, one card each.
    _approvals = new ChatApprovals(_app, _id, _column);
    column->addWidget(_approvals);

    _suggestions = new ChatSuggestions(_column);
    connect(_suggestions, &ChatSuggestions::commandChosen, this, &ChatScreen::_commandChosen);
    // A group that is not ready is not picked; the click leads to _fixTool instead.
    connect(_suggestions, &ChatSuggestions::toolChosen, this, [this](const ToolGroup &group) {
        if (group.ready())
            _choose(group);
        else
            _fixTool(group);
    });
    column->addWidget(_suggestions);

    _composer = new ChatComposer(_id, _column);
    connect(_composer, &ChatComposer::sendClicked, this, [this] { startDetached(_send(), "sending a message"); });
    // A second click closes the menu again: "tools" becomes the empty mode, and any other mode
    // becomes "tools".
    connect(_composer, &ChatComposer::toolsClicked, this, [this] {
        _menuMode = _menuMode == QLatin1String("tools") ? QString() : QStringLiteral("tools");
        _refresh();
    });
    connect(_composer, &ChatComposer::attachClicked, this, &ChatScreen::_attachMenu);
    connect(_composer, &ChatComposer::fullScreenClicked, this,
            [this] { startDetached(_fullScreenComposer(), "the full-screen composer"); });
    // Attachments are told apart by path, so every entry with this path goes.
    connect(_composer, &ChatComposer::attachmentRemoved, this, [this](const QString &path) {
        _attached.removeIf([&path](const ChatAttachment &a) { return a.path == path; });
        _refresh();
    });
    connect(_composer, &ChatComposer::toolRemoved, this, [this](const QString &id) {
        _pickedTools.removeAll(id);
        _refresh();
    });
    connect(_composer, &ChatComposer::draftEdited, this, &ChatScreen::_draftEdited);
    // While this is set, _refresh counts the chat as locked.
    connect(_composer, &ChatComposer::preparingChanged, this, [this](bool preparing) {
        _preparing = preparing;
        _refresh();
    });
    column->addWidget(_composer);

    _sidePanel = new ChatSidePanel(_app, _row);
    _sidePanel->hide();
    connect(_sidePanel, &ChatSidePanel::closeClicked, this, [this] {
        _panel.reset();
        _refresh();
    });

    _stack->addWidget(_chat);
    _list->setContextStatus(_contextBusy, _contextMode);
    // Runs last, since it sets sizes on the banner, composer, suggestions and approvals and then
    // refreshes all children, so each of them must exist by now.
    _applyWidth();
}

// --- Following the workspace -----------------------------------------------

void ChatScreen::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The focus then stays where it was.
    QWidget::showEvent(event);
    // Typing goes to the composer when the chat opens; otherwise the header's
    // first button would take the focus and show its ring.
    if (!event->spontaneous() && _composer)
        _composer->field()->setFocus(Qt::OtherFocusReason);
}

void ChatScreen::_firstFrame()
{
    if (!isVisible() || !_app.workspace)
        return;
    QPointer<WorkspaceController> controller = _app.workspace;
    // Kept as a member, so that the chat counts as open for as long as the page holds the handle.
    _openChat = controller->markChatOpen(_id);
    ControllerCall markRead = [id = _id](WorkspaceController &workspace) -> QCoro::Task<void> {
        co_await SettingsOperations::of(workspace).markRead(id);
    };
    startDetached(runAction(this, controller, std::move(markRead)), "marking a chat read");
    // A failed refresh is swallowed by quietly, and the list goes on showing the messages the
    // workspace has.
    startDetached(quietly(ConversationOperations::of(*controller).refreshConversation(_id)), "refreshing a conversation");
    startDetached(_loadContext(), "loading the chat context");
    startDetached(_loadToolGroups(), "loading the tool groups");
}

QCoro::Task<void> ChatScreen::_loadContext()
{
    QPointer<ChatScreen> self(this);
    QPointer<WorkspaceController> controller = _app.workspace;
    if (!controller)
        co_return;
    const QString id = _id;
    try {
        const QJsonObject answer = co_await ConversationOperations::of(*controller).chatContext(id);
        if (!self || !self->isVisible())
            co_return;
        // A missing or non-text mode counts as "full": without the key, value() gives an undefined
        // value and isString is false. An empty text would be taken as it is.
        const QJsonValue mode = answer.value(u"mode");
        _contextMode = mode.isString() ? mode.toString() : QStringLiteral("full");
        _refresh();
    } catch (...) {
        // The page keeps the mode it has.
    }
}

// Leaves the groups alone for plain chat agents, guests and users who are not signed in. Runs on
// first show and again after a sheet or page in which a tool may have been connected.
QCoro::Task<void> ChatScreen::_loadToolGroups()
{
    QPointer<ChatScreen> self(this);
    const std::optional<Agent> agent = _agent();
    const ServiceReader reader(_app.workspace, _app.service);
    if (!agent || agent->agentType() == AgentType::chat || !reader.signedIn() || !_app.service || _guest())
        co_return;
    try {
        // No value means that the answer is to be dropped, while an empty list is a real answer
        // and replaces the groups held so far.
        std::optional<QList<ToolGroup>> groups = co_await ToolGroupClient(reader).list(agent->id());
        // Dropped when the page has gone or the account changed meanwhile.
        if (!self || !self->isVisible() || !groups)
            co_return;
        _toolGroups = std::move(*groups);
        _showToolNames();
        _refresh();
    } catch (const AgentRuntimeException &) {
        // The page keeps the groups it has.
    }
}

void ChatScreen::_onChange(const WorkspaceChange &change)
{
    // Any of these can change the agent, its tasks or the texts around the chat, so the sets are
    // scanned anew instead of being patched.
    if (change.everything || change.account || change.settings || change.agents || change.tasks) {
        _reload();
        return;
    }
    if (!change.conversations.contains(_id))
        return;
    // Messages only: the message list follows them itself; the frame cares
    // only whether a reply is under way and whether the chat is empty.
    const std::optional<Workspace> workspace = _workspace();
    if (!workspace)
        return;
    // Taken before the update, to be compared afterwards. A fourth message in an idle chat changes
    // none of the three values and causes no refresh; the very first one turns empty from true to
    // false and does.
    const bool pending = _conversation.hasPending();
    const bool working = _conversation.working();
    const bool empty = _conversation.ids.isEmpty();
    // False means that the change named no message ids, so only a full scan can tell what is
    // different.
    if (!_conversation.update(*workspace, _id, change.messageIds))
        _reload();
    else if (pending != _conversation.hasPending() || working != _conversation.working()
             || empty != _conversation.ids.isEmpty())
        _refresh();
}

void ChatScreen::_reload()
{
    // Without a workspace the old sets stay, but _refresh then finds no agent and shows the
    // not-found page.
    if (const std::optional<Workspace> workspace = _workspace())
        _conversation.scan(*workspace, _id);
    _refresh();
}

void ChatScreen::Conversation::scan(const Workspace &workspace, const QString &agentId)
{
    ids.clear();
    pending.clear();
    unfinished.clear();
    for (const Message &message : workspace.messages().ofAgent(agentId))
        note(message);
    const std::optional<Agent> agent = workspace.agent(agentId);
    // False as well when the agent no longer exists.
    active = agent && agent->status() == AgentStatus::active;
    const QList<AgentTask> &tasks = workspace.tasks();
    taskInProgress = std::any_of(tasks.cbegin(), tasks.cend(), [&agentId](const AgentTask &t) {
        return t.agentId == agentId && t.status == TaskStatus::inProgress;
    });
}

bool ChatScreen::Conversation::update(const Workspace &workspace, const QString &agentId,
                                      const QSet<QString> &messageIds)
{
    // Nothing has been changed at this point, so the caller is free to scan. The agent status and
    // the running task are not updated by this method either; _onChange rescans when agents or
    // tasks change.
    if (messageIds.isEmpty())
        return false;
    for (const QString &id : messageIds) {
        const Message *message = workspace.message(id);
        // Removed first and noted again, so that a message whose state changed leaves its old
        // sets. One that was pending and is now done goes from all three and comes back in ids
        // alone. A deleted message, or one of another agent, just stays out.
        forget(id);
        if (message && message->agentId() == agentId)
            note(*message);
    }
    return true;
}

// Sorts one message into the sets. The two pending sets differ on purpose in what they leave out:
// a pending message that was cancelled but has not failed is only in unfinished, and one that
// failed but was not cancelled is only in pending.
void ChatScreen::Conversation::note(const Message &message)
{
    ids.insert(message.id());
    if (message.pending() && !message.isCancelled())
        pending.insert(message.id());
    if (message.pending() && !message.failed())
        unfinished.insert(message.id());
}

void ChatScreen::Conversation::forget(const QString &id)
{
    ids.remove(id);
    pending.remove(id);
    unfinished.remove(id);
}

// Gives the caller an object of its own. Keep it in a local while using pointers taken from it,
// such as the result of message().
std::optional<Workspace> ChatScreen::_workspace() const
{
    if (!_app.workspace)
        return std::nullopt;
    return _app.workspace->value();
}

std::optional<Agent> ChatScreen::_agent() const
{
    const std::optional<Workspace> workspace = _workspace();
    return workspace ? workspace->agent(_id) : std::nullopt;
}

bool ChatScreen::_hasPending() const
{
    return _conversation.hasPending();
}

int ChatScreen::_messageCount() const
{
    return int(_conversation.ids.size());
}

bool ChatScreen::_working() const
{
    return _conversation.working();
}

bool ChatScreen::_paused() const
{
    const std::optional<Agent> agent = _agent();
    return agent && agent->status() == AgentStatus::paused;
}

// Also false without a workspace, so a false answer does not mean that someone is signed in.
bool ChatScreen::_guest() const
{
    const std::optional<Workspace> workspace = _workspace();
    return workspace && workspace->guest();
}

bool ChatScreen::_desktop() const
{
    return isDesktopWidth(this);
}

QList<ChatCommand> ChatScreen::_commands() const
{
    const std::optional<Agent> agent = _agent();
    if (!agent)
        return {};
    return chatCommands(agent->name(), agent->status() == AgentStatus::paused, agent->agentType() != AgentType::chat);
}

// Gives the service origin and the token, or nothing when either cannot be used. _openMailbox
// takes nothing as not signed in, and _openSettings falls back to the profile page.
std::optional<std::pair<QUrl, QString>> ChatScreen::_server() const
{
    const std::optional<Workspace> workspace = _workspace();
    if (!workspace || !workspace->apiToken() || workspace->apiToken()->isEmpty())
        return std::nullopt;
    const std::optional<QUrl> origin = AgentRuntime::readableOrigin(workspace->agentServiceUrl());
    if (!origin)
        return std::nullopt;
    return std::pair{*origin, *workspace->apiToken()};
}

void ChatScreen::_refresh()
{
    const std::optional<Workspace> workspace = _workspace();
    const std::optional<Agent> agent = workspace ? workspace->agent(_id) : std::nullopt;
    // The built chat page is kept when the agent disappears, so it can be shown again if the agent
    // comes back.
    if (!agent) {
        _stack->setCurrentWidget(_notFound);
        return;
    }
    // Building ends in a nested _refresh through _applyWidth; this outer pass then goes on and
    // applies the same state once more.
    if (!_chat)
        _buildChat();
    _stack->setCurrentWidget(_chat);

    const bool hasPending = _conversation.hasPending();
    const bool working = _conversation.working();
    const bool paused = agent->status() == AgentStatus::paused;
    const bool guest = workspace->guest();
    const bool desktop = _desktop();
    // One running activity is enough to lock the header's actions. The send button does not use
    // this flag but asks _canSendWith.
    const bool locked = _sending || _preparing || hasPending || working || _contextBusy;

    // The last two flags differ only by the message count: an idle chat without messages gives
    // false for the first and true for the second.
    ChatHeader::View header{*agent,  desktop, guest, working, _panel, !locked && !_conversation.ids.isEmpty(),
                            !locked};
    _header->apply(header);
    _pausedBanner->setVisible(paused);

    ComposerState composer;
    composer.agentName = agent->name();
    composer.fullAgent = agent->agentType() != AgentType::chat;
    composer.guest = guest;
    composer.paused = paused;
    composer.sending = _sending;
    _list->setSending(_sending);
    composer.attaching = _attaching;
    composer.contextBusy = _contextBusy;
    composer.sendEnabled = _canSendWith(paused, hasPending);
    composer.toolsOpen = _menuMode == QLatin1String("tools");
    composer.textScale = workspace->chatTextScale();
    composer.attached = _attached;
    composer.pickedTools = _pickedTools;
    composer.toolGroups = _toolGroups;
    _composer->apply(composer);

    _updateSuggestions();
    _list->setContextStatus(_contextBusy, _contextMode);

    // In a narrow window the panel is hidden but _panel keeps its value, so the panel is there
    // again when the window becomes wide.
    if (desktop && _panel) {
        _sidePanel->open(*_panel, _panelArguments(*workspace, _settingsTab, _settingsTool), agent->name(),
                         _panelSerial);
    } else {
        _sidePanel->hide();
    }
    // Comes after the panel was shown or hidden, because its visibility decides how the row is
    // split.
    _layoutRow();
}

void ChatScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _applyWidth();
}

void ChatScreen::_applyWidth()
{
    if (!_chat)
        return;
    // The window's width counts here and not the page's own, which may be smaller.
    const int windowWidth = window() ? window()->width() : width();
    // On desktop the margin is three per cent of the window, kept between 12 and 40: 1250 gives
    // 37.5, cut to 37, and 1500 gives 45, held at 40. The cast relies on _buildChat, which puts a
    // PausedBanner into this member.
    static_cast<PausedBanner *>(_pausedBanner)->setSide(_desktop() ? qBound(12, int(windowWidth * 0.03), 40) : 10);
    _composer->setDesktop(_desktop(), windowWidth);
    _suggestions->setDesktop(_desktop(), windowWidth);
    _approvals->setWindow(window() ? window()->size() : size(), _desktop());
    // _refresh asks again whether the window is of desktop width, so crossing that limit also
    // shows or hides the side panel.
    _refresh();
}

void ChatScreen::_layoutRow()
{
    if (!_row)
        return;
    const int w = _row->width();
    const int h = _row->height();
    int chatWidth = w;
    // isVisibleTo looks only at the panel inside the row, so the split is already right while the
    // page itself is not on screen yet.
    if (_sidePanel->isVisibleTo(_row)) {
        const RowWidths widths = rowWidths(w);
        chatWidth = widths.chat;
        _sidePanel->setGeometry(w - widths.panel, 0, widths.panel, h);
    }
    // With the panel alone in the row the column is hidden rather than squeezed to a width of 0.
    _column->setVisible(chatWidth > 0);
    if (chatWidth <= 0)
        return;
    // Narrow windows keep the column readable; desktop gives it the whole width.
    const int columnWidth = _desktop() ? chatWidth : qMin(chatWidth, 760);
    // Centres a column that is narrower than its space: with 900 free and the limit of 760 it
    // starts at 70. On desktop both widths are equal and it starts at 0.
    _column->setGeometry((chatWidth - columnWidth) / 2, 0, columnWidth, h);
}

// --- Actions of the frame ------------------------------------------------------

void ChatScreen::_addNote(std::shared_ptr<ChatNote> note)
{
    if (!_list)
        return;
    // Set before the note is handed over. With five messages in the chat the note gets position 5.
    note->position = _messageCount();
    _list->addNote(std::move(note));
}

void ChatScreen::_notice(const QString &text)
{
    // A hidden page stays silent, so work that ends late does not report over another page.
    if (isVisible())
        showMessageBar(this, text);
}

void ChatScreen::_snack(const QString &text)
{
    if (isVisible())
        showMessageBar(this, text);
}

void ChatScreen::_setAgentStatus(AgentStatus status)
{
    const std::optional<Agent> agent = _agent();
    if (!agent)
        return;
    Agent::Changes changes;
    changes.status = status;
    // The change is applied to a copy of the agent as it is now. Nothing is redrawn here; banner
    // and header follow once the workspace reports the change to _onChange.
    const Agent changed = agent->copyWith(changes);
    ControllerCall action = [changed](WorkspaceController &workspace) -> QCoro::Task<void> {
        co_await AgentOperations::of(workspace).updateAgent(changed);
    };
    startDetached(runAction(this, _app.workspace, std::move(action)), "pausing or resuming an agent");
}

void ChatScreen::_openCall()
{
    // One call at a time; the page covers the chat until it closes.
    if (_call)
        return;
    if (_app.panels) {
        PanelArguments arguments;
        arguments.agentId = _id;
        _call = _app.panels->open(panels::voiceCall, this, arguments, _app);
    }
}

void ChatScreen::_push(const QString &path)
{
    // Without a navigator around the page the call does nothing.
    if (Navigator *navigator = Navigator::of(this))
        startDetached(quietly(navigator->push(path)), "opening a page from the chat");
}

void ChatScreen::_togglePanel(const QString &panel)
{
    // The open panel's own button closes it. Any other one replaces it and drops the tab and tool
    // that an earlier _openSettings had asked for, so they cannot turn up in the new panel.
    if (_panel == panel) {
        _panel.reset();
    } else {
        _panel = panel;
        _settingsTab.reset();
        _settingsTool.clear();
    }
    _refresh();
}

void ChatScreen::_openProfile()
{
    if (_desktop()) {
        _panel = QStringLiteral("settings");
        _refresh();
    } else {
        _push(locations::agentProfile(_id));
    }
}

void ChatScreen::_openPanel(const QString &panel)
{
    if (!_agent())
        return;
    if (_desktop()) {
        _panel = panel;
        _settingsTab.reset();
        _settingsTool.clear();
        _refresh();
        return;
    }
    if (panel == QLatin1String("workspace"))
        _push(locations::workspaceFiles(_id));
    else if (panel == QLatin1String("memory"))
        startDetached(showMemorySheet(this, _app, _panelArguments()), "showing the agent's knowledge");
    else
        _push(locations::agentProfile(_id));
}

void ChatScreen::_openMemorySheet()
{
    // The chat's memory actions show the agent's memory over the chat, on
    // every width: the side panel would push the conversation aside.
    if (_agent())
        startDetached(showMemorySheet(this, _app, _panelArguments()), "showing the agent's knowledge");
}

void ChatScreen::_openSettings(std::optional<QString> tab, const QString &tool)
{
    if (!_agent())
        return;
    if (_desktop()) {
        _panel = QStringLiteral("settings");
        _settingsTab = std::move(tab);
        _settingsTool = tool;
        // The settings may be open already under the same panel name. The new number sets this
        // request apart from a plain refresh, which passes the old number again.
        ++_panelSerial;
        _refresh();
        return;
    }
    // The settings page for narrow windows is opened only with a tab and a usable server; if one
    // is missing, the profile page takes its place.
    const std::optional<std::pair<QUrl, QString>> server = _server();
    if (!tab || !server) {
        _push(locations::agentProfile(_id));
        return;
    }
    // The user may have granted or connected a tool there.
    startDetached(_thenLoadToolGroups(showAgentSettingsPage(this, _app, _panelArguments(tab, tool))),
                  "showing the agent's settings");
}

// Awaits the view and then loads the groups anew. If the view ends with an exception, the load is
// left out.
QCoro::Task<void> ChatScreen::_thenLoadToolGroups(QCoro::Task<void> view)
{
    QPointer<ChatScreen> self(this);
    co_await std::move(view);
    // The page may have been deleted while the view was open, and _loadToolGroups needs a living
    // page.
    if (self)
        startDetached(_loadToolGroups(), "loading the tool groups");
}

PanelArguments ChatScreen::_panelArguments(std::optional<QString> tab, const QString &tool) const
{
    const std::optional<Workspace> workspace = _workspace();
    // Without a workspace the arguments still carry the agent, tab and tool, but the list of other
    // agents is empty.
    return workspace ? _panelArguments(*workspace, std::move(tab), tool) : PanelArguments{_id, std::move(tab), tool, {}};
}

PanelArguments ChatScreen::_panelArguments(const Workspace &workspace, std::optional<QString> tab,
                                           const QString &tool) const
{
    PanelArguments arguments{_id, std::move(tab), tool, {}};
    for (const Agent &agent : workspace.agents())
        if (agent.id() != _id)
            arguments.otherAgents.append(agent);
    return arguments;
}

// The name lookup reads _toolGroups when it is called and holds no copy. _buildChat passes it
// first, and _loadToolGroups passes it again after storing new groups.
void ChatScreen::_showToolNames()
{
    // The list is the page's child: the names follow the tool groups it holds.
    _list->setToolNames([this](const QString &id) { return toolLabel(id, _toolGroups); },
                        [](const QString &id) { return toolIcon(id); });
}

void ChatScreen::_openMailbox()
{
    if (!_server()) {
        _notice(tx("Sign in to connect a mailbox.", "Melde dich an, um ein Postfach zu verbinden."));
        return;
    }
    // The groups are loaded again when the sheet closes, since a newly connected mailbox can
    // change which tools are ready.
    startDetached(_thenLoadToolGroups(showCredentialsSheet(this, _app, _panelArguments())),
                  "showing the agent's credentials");
}

} // namespace halvo
