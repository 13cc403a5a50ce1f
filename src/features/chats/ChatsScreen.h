#pragma once
#include "application/rules/ChatListOrder.h"
#include "application/rules/ChatNotices.h"
#include "design/NewestLoad.h"
#include "domain/Agent.h"
#include "domain/WorkspaceChange.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace halvo {

class AddCircleButton;
class ChatRow;
class CompactChatEntry;
class EmptyState;
class GlyphButton;
class LazyRows;
class SwipeActions;
class ThemedLabel;
class Workspace;

// The user's agents, one row each with its last message, newest conversation
// first. The page of "/chats" on narrow windows, and the list in the desktop
// chat rail: there either the full list beside the open chat (embedded) or a
// compact column of avatars. Above the full list stand up to three notices
// the service has for the user.
//
// The rows follow the workspace by difference: a streamed token changes the
// preview of one row, a new message moves one row; nothing is built again.
class ChatsScreen : public QWidget {
    Q_OBJECT
    // The rail marks the open chat through this, without building the list again.
    Q_PROPERTY(QString selectedId READ selectedIdText WRITE setSelectedIdText)
    // The rail hands the keyboard over through this when it swaps its lists.
    Q_PROPERTY(QString focusedChatId READ focusedChatId WRITE focusChat)
public:
    // The page of "/chats".
    ChatsScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    ChatsScreen(const AppContext &app, bool compactRail, bool embedded, std::optional<QString> selectedId,
                QWidget *parent = nullptr);
    ~ChatsScreen() override;

    bool compactRail() const { return _compact; }
    bool embedded() const { return _embedded; }
    std::optional<QString> selectedId() const { return _selectedId; }
    void setSelectedId(const std::optional<QString> &selectedId);
    QString selectedIdText() const { return _selectedId.value_or(QString()); }
    void setSelectedIdText(const QString &id);

    // The agents' ids as listed now (search applied), top first.
    QStringList shownIds() const;
    // The chat whose entry has the keyboard; empty when none has.
    QString focusedChatId() const;
    // Gives the keyboard to the chat's entry; to the add button for an empty
    // id or a chat that is not listed.
    void focusChat(const QString &id);
    const QList<ChatNotice> &notices() const { return _notices; }
    // The status line about the notices; empty when there is none.
    QString statusText() const;
    // Loads the notices now (tests; the screen loads them by itself).
    void loadNotices();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        Row() = default;
        Row(Agent agent, ChatSummary summary) : agent(std::move(agent)), summary(std::move(summary)) {}
        Agent agent;
        ChatSummary summary;
        quint32 pass = 0; // the last sync with the workspace that listed the agent
        bool working = false;
        // Made while the row is in view: the swipe wrapper around the row, or
        // the compact entry. Kept small: the list holds one per agent.
        QPointer<QWidget> item;
        QPointer<ChatRow> row;
        SwipeActions *swipe() const;
        CompactChatEntry *entry() const;
    };

    void _build();
    void _buildHeader(QVBoxLayout *layout);
    QWidget *_makeItem(int index, QWidget *parent);
    void _workspaceChanged(const WorkspaceChange &change);
    void _syncAgents(const Workspace &workspace, bool everything);
    bool _updateConversation(const Workspace &workspace, const QString &agentId, const WorkspaceChange &change);
    void _showRow(Row &row);
    // The rows whose widgets are made.
    QList<Row *> _madeRows();
    void _sort();
    void _filter();
    void _renderNotices();
    void _renderStatus();
    void _setSearching(bool searching);
    void _accountChanged(const Workspace &workspace);

    // Actions and navigation.
    void _open(const QString &path, bool go);
    void _openChat(const QString &agentId);
    void _add();
    QCoro::Task<void> _addGuestChat();
    QCoro::Task<void> _deleteAgent(QString agentId);
    QCoro::Task<void> _openNotice(QString noticeId);
    QCoro::Task<void> _loadNotices();
    QCoro::Task<void> _retryAfter(std::chrono::seconds delay, quint64 generation);

    AppContext _app;
    bool _compact;
    bool _embedded;
    std::optional<QString> _selectedId;

    QHash<QString, Row> _rows;
    quint32 _syncPass = 0;
    QStringList _order; // sorted ids, every agent
    QStringList _shown; // the ids listed now, search applied
    QString _query;
    bool _searching = false;

    // Notices.
    QList<ChatNotice> _notices;
    std::optional<std::optional<int>> _status; // set: a failed load, with its status (none: no answer)
    quint64 _retryGeneration = 0;
    NewestLoad _noticesLoad;
    bool _reloadWhenShown = false;
    bool _firstShown = false;
    std::optional<QString> _scopeAddress;
    std::optional<QString> _scopeToken;

    // Views.
    LazyRows *_list = nullptr;
    QStackedWidget *_body = nullptr;
    QPointer<EmptyState> _empty;
    bool _emptyForQuery = false;
    AddCircleButton *_addButton = nullptr;
    GlyphButton *_searchToggle = nullptr;
    QLineEdit *_searchField = nullptr;
    ThemedLabel *_statusLine = nullptr;
    QWidget *_noticeBox = nullptr;
    QVBoxLayout *_noticeLayout = nullptr;
};

} // namespace halvo
