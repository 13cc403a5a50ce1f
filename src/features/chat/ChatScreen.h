#pragma once
#include "application/ControllerHandle.h"
#include "application/rules/ChatTools.h"
#include "domain/Agent.h"
#include "domain/ToolGroup.h"
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"
#include "features/chat/ChatAttachments.h"
#include "features/chat/messages/ChatMessageList.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace halvo {

class ChatApprovals;
class ChatComposer;
class ChatHeader;
class ChatSidePanel;
class ChatSuggestions;
class WorkspaceController;
struct RouteMatch;

// The page on which the user talks with one agent ("/chats/chat/<id>"): the
// header with its actions, the message area, the paused banner, the place of
// the pending approvals, the suggestion menu and the composer, and on desktop
// a side panel with one of the agent's views. The page follows the
// controller's changes for its own agent and updates the parts they touch.
class ChatScreen : public QWidget {
    Q_OBJECT
public:
    ChatScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    ChatScreen(const QString &agentId, const AppContext &app, QWidget *parent = nullptr);
    ~ChatScreen() override;

    const QString &agentId() const { return _id; }

    // --- What the page holds (read by tests and neighbouring views) --------
    ChatMessageList *messageList() const { return _list; }
    ChatComposer *composer() const { return _composer; }
    const std::optional<QString> &panel() const { return _panel; }
    bool isSending() const { return _sending; }
    const QString &contextMode() const { return _contextMode; }
    const QList<ToolGroup> &toolGroups() const { return _toolGroups; }
    const QStringList &pickedTools() const { return _pickedTools; }
    const QString &menuMode() const { return _menuMode; }
    QList<ChatAttachment> attached() const { return _attached; }
    // Adds an uploaded file to the next message (the attach flow calls it).
    void addAttachment(const ChatAttachment &attachment);
    bool isAttaching() const { return _attaching; }
    // Where attached files come from: the host's file picker unless set.
    void setAttachmentPicker(std::shared_ptr<AttachmentPicker> picker) { _picker = std::move(picker); }

    // The widths of the chat row's parts for a row `rowWidth` pixels wide with
    // a panel open on desktop: the panel's width, 0 for the chat column when
    // the panel takes the row alone.
    struct RowWidths {
        int chat;
        int panel;
    };
    static RowWidths rowWidths(int rowWidth);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // --- Frame (ChatScreen.cpp) ---
    void _build();
    void _buildChat();
    void _firstFrame();
    void _onChange(const WorkspaceChange &change);
    // Reads the conversation's state anew, then updates the parts.
    void _reload();
    // Works out the derived values and hands them to the parts.
    void _refresh();
    void _layoutRow();
    void _applyWidth();
    std::optional<Workspace> _workspace() const;
    std::optional<Agent> _agent() const;
    bool _hasPending() const;
    bool _working() const;
    bool _paused() const;
    bool _guest() const;
    bool _desktop() const;
    bool _canSend() const;
    bool _canSendWith(bool paused, bool hasPending) const;
    bool _canSendDraft(const QString &draft, bool paused, bool hasPending) const;
    int _messageCount() const;
    QList<ChatCommand> _commands() const;
    // The service address and token of the moment; none without either.
    std::optional<std::pair<QUrl, QString>> _server() const;

    void _addNote(std::shared_ptr<ChatNote> note);
    void _notice(const QString &text);
    void _snack(const QString &text);
    QCoro::Task<void> _loadContext();
    QCoro::Task<void> _loadToolGroups();
    void _setAgentStatus(AgentStatus status);
    void _push(const QString &path);
    void _openCall();
    void _openPanel(const QString &panel);
    // The agent's memory in a sheet over the chat, whatever the width.
    void _openMemorySheet();
    void _openSettings(std::optional<QString> tab, const QString &tool = {});
    void _openMailbox();
    // Shows a page or sheet, then loads the tool groups again.
    QCoro::Task<void> _thenLoadToolGroups(QCoro::Task<void> view);
    void _showToolNames();
    void _togglePanel(const QString &panel);
    // What the agent's views get: this agent, the tab and tool asked for, the other agents.
    PanelArguments _panelArguments(std::optional<QString> tab = std::nullopt, const QString &tool = {}) const;
    PanelArguments _panelArguments(const Workspace &workspace, std::optional<QString> tab, const QString &tool) const;
    void _openProfile();

    // --- Composer (ChatComposerFlow.cpp) ---
    void _draftEdited();
    QCoro::Task<void> _send();
    QCoro::Task<bool> _consented();
    QCoro::Task<void> _fullScreenComposer();

    // --- Attachments (ChatAttachFlow.cpp) ---
    void _attachMenu();
    QCoro::Task<void> _attach(AttachSource source);

    // --- Commands and tools (ChatCommandsFlow.cpp) ---
    void _updateSuggestions();
    QCoro::Task<void> _runCommand(QString text);
    QCoro::Task<void> _memory(Agent agent, QString argument);
    void _commandChosen(const ChatCommand &command);
    void _choose(const ToolGroup &group);
    void _fixTool(const ToolGroup &group);
    QCoro::Task<void> _changeContext(QString action);

    // --- Replay and report (ChatReplayFlow.cpp) ---
    QCoro::Task<void> _replay(QString messageId);
    QCoro::Task<void> _report(QString messageId);

    QString _id;
    AppContext _app;
    // Held while the chat has been shown: its replies do not count as unread.
    OpenChatHandle _openChat;
    QPointer<QWidget> _call;
    bool _disposed = false;

    // The page's own state; lost when the page is left.
    bool _sending = false;
    bool _preparing = false;
    bool _contextBusy = false;
    QString _contextMode = QStringLiteral("full");
    QList<ToolGroup> _toolGroups;
    QStringList _pickedTools;
    QList<ChatAttachment> _attached;
    bool _attaching = false;
    std::shared_ptr<AttachmentPicker> _picker;
    QString _menuMode;
    std::optional<QString> _panel;
    std::optional<QString> _settingsTab;
    QString _settingsTool;
    int _panelSerial = 0;
    // What the frame needs of the conversation, kept by message id so that a
    // streamed token costs a look at one message, not at the whole chat.
    struct Conversation {
        QSet<QString> ids;        // every message of the agent
        QSet<QString> pending;    // pending replies that were not cancelled
        QSet<QString> unfinished; // pending replies that have not failed
        bool taskInProgress = false;
        bool active = false;      // the agent is not paused
        bool hasPending() const { return !pending.isEmpty(); }
        bool working() const { return active && (!unfinished.isEmpty() || taskInProgress); }
        void scan(const Workspace &workspace, const QString &agentId);
        // Looks again at the messages a change names; false when it cannot tell.
        bool update(const Workspace &workspace, const QString &agentId, const QSet<QString> &messageIds);
        void note(const Message &message);
        void forget(const QString &id);
    };
    Conversation _conversation;

    QStackedLayout *_stack = nullptr;
    QWidget *_notFound = nullptr;
    QWidget *_chat = nullptr;
    ChatHeader *_header = nullptr;
    QWidget *_row = nullptr;
    QWidget *_column = nullptr;
    ChatSidePanel *_sidePanel = nullptr;
    ChatMessageList *_list = nullptr;
    QWidget *_pausedBanner = nullptr;
    ChatApprovals *_approvals = nullptr;
    ChatSuggestions *_suggestions = nullptr;
    ChatComposer *_composer = nullptr;
};

} // namespace halvo
