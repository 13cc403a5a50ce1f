/*
 * Shows the workspace's agents as a list of chats, either as full rows with search, status line
 * and notices or as a compact rail. Workspace changes update _rows, which holds the data of each
 * agent; _sort then puts _order right and _filter derives _shown from it, the ids the lazy list
 * asks _makeItem to turn into widgets. A row's widget may therefore be missing at any moment, and
 * _showRow copies data to it just when it exists. The notices run beside this: a load fills them
 * or sets a status, and a failed load may plan a retry that a generation number can call off. Work
 * that waits runs as detached coroutines, several of which check after waiting that the screen is
 * still there.
 */
#include "features/chats/ChatsScreen.h"

#include "application/Detached.h"
#include "application/GuestOperations.h"
#include "application/AgentOperations.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/NotificationClient.h"
#include "data/runtime/AgentRuntime.h"
#include "design/AddCircleButton.h"
#include "design/DialogOverlay.h"
#include "design/FirstLoad.h"
#include "design/RunAction.h"
#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/HalvoBrand.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/LazyRows.h"
#include "design/RowHeights.h"
#include "design/Navigation.h"
#include "design/Perform.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "features/chats/ChatRows.h"
#include "features/chats/SwipeActions.h"
#include "l10n/Language.h"
#include "l10n/TextCut.h"
#include "navigation/Locations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo {
namespace {

// Returned as a Text and not as a string, so that bindText can take it; calling the result, as
// _build does, gives the plain string.
const Text addTooltip(bool guest)
{
    return guest ? Text("New chat", "Neuer Chat") : Text("Create agent", "Agent erstellen");
}

// A notice of the service: a rounded tile with its title and, when given, its body.
class NoticeTile : public QAbstractButton {
public:
    // The labels let mouse events through, so hovering or pressing anywhere on the tile, its text
    // included, counts for the button itself.
    NoticeTile(const ChatNotice &notice, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("notice-") + notice.id);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(notice.title);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(2);
        auto *title = new ThemedLabel(notice.title, currentTheme().text.bodyLarge.withWeight(600), this);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(title);
        if (!notice.body.isEmpty()) {
            auto *body = new ThemedLabel(notice.body,
                                         currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
            body->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(body);
        }
    }
    // A button does not take its size from a layout set on it, so these three pass the layout's
    // answers on. Without the height for width, a text that needs more lines in a narrow column
    // would not make the tile taller.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(tile, themeColor(ColorRole::primaryContainer));
        // A press wins over hovering: the veil has alpha 0.08 while the button is down and 0.04
        // when the mouse is merely over it.
        if (underMouse() || isDown()) {
            QColor hover = themeColor(ColorRole::onSurface);
            hover.setAlphaF(isDown() ? 0.08f : 0.04f);
            painter.fillPath(tile, hover);
        }
    }
};

} // namespace

// Opened by its route, the screen is the full list standing alone with nothing selected, so its
// chats are pushed as pages of their own.
ChatsScreen::ChatsScreen(const RouteMatch &, const AppContext &app, QWidget *parent)
    : ChatsScreen(app, false, false, std::nullopt, parent)
{
}

// The order matters: _build makes the widgets that the first _workspaceChanged fills, and the
// scope is noted before it, so that _accountChanged does not take the account present from the
// start for a new one.
ChatsScreen::ChatsScreen(const AppContext &app, bool compactRail, bool embedded, std::optional<QString> selectedId,
                         QWidget *parent)
    : QWidget(parent), _app(app), _compact(compactRail), _embedded(embedded), _selectedId(std::move(selectedId))
{
    setObjectName(compactRail ? QStringLiteral("chats-rail") : QStringLiteral("chats-screen"));
    _build();
    if (_app.workspace) {
        connect(_app.workspace, &WorkspaceController::changed, this, &ChatsScreen::_workspaceChanged);
        if (const std::optional<Workspace> &workspace = _app.workspace->value()) {
            _scopeAddress = workspace->agentServiceUrl();
            _scopeToken = workspace->apiToken();
        }
    }
    // A service that comes back gets its notices read again without waiting for a planned retry.
    // The rail shows no notices and does not listen.
    if (_app.connection && !_compact) {
        connect(_app.connection, &ServiceConnectionController::changed, this, [this](ServiceConnection value) {
            // Before the first show, the first load is still to come.
            if (value == ServiceConnection::connected && _firstShown)
                loadNotices();
        });
    }
    // Runs the whole update once by hand, since the signal tells of later changes alone. With
    // everything set, rows, summaries, working flags and order are all built here.
    _workspaceChanged(WorkspaceChange::all());
    // Time labels, previews and the status are set as finished strings, so they have to be worked
    // out again. Rows without a widget need nothing: _makeItem fills them in the language of that
    // moment.
    onLanguageChange(this, [this] {
        for (Row *row : _madeRows())
            _showRow(*row);
        _renderStatus();
    });
    if (!_compact)
        whenFirstShown(this, [this] {
            _firstShown = true;
            loadNotices();
        });
}

ChatsScreen::~ChatsScreen() { ++_retryGeneration; }

// --- Building -----------------------------------------------------------------

void ChatsScreen::_build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool guest = _app.workspace && _app.workspace->value() && _app.workspace->value()->guest();
    // The tool tip given here is a plain string of the present language; _accountChanged binds it
    // to the language once a workspace is there.
    _addButton = new AddCircleButton([this] { _add(); }, addTooltip(guest)(), this);
    _addButton->setObjectName(QStringLiteral("chats-add"));

    if (_compact) {
        layout->setContentsMargins(0, 12, 0, 0);
        layout->addWidget(_addButton, 0, Qt::AlignHCenter);
        layout->addSpacing(8);
    } else {
        _buildHeader(layout);
    }

    // A service may hold any number of agents: only the rows in view are
    // made. The screen paints the list's ground behind them.
    _list = new LazyRows(this);
    _list->setObjectName(QStringLiteral("chats-list"));
    bindText(_list, Text("Chats", "Chats"), TextSlot::accessibleName);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (_compact) {
        _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The rail's entries stand on the window's ground.
        _list->viewport()->setBackgroundRole(QPalette::Window);
        _list->viewport()->setAutoFillBackground(true);
    }
    _list->setMargins({0, 0, 0, 8});
    // Full rows touch, as a divider line parts them; the rail's entries have no divider and get a
    // gap of 4 instead.
    _list->setSpacing(_compact ? 4 : 0);
    // A row moved by a new message keeps its widget.
    _list->setKeys([this](int index) { return _shown.value(index); });

    // Holds the list and, once needed, the empty state; _filter chooses which of them is on top.
    _body = new QStackedWidget(this);
    _body->addWidget(_list);
    layout->addWidget(_body, 1);
}

void ChatsScreen::_buildHeader(QVBoxLayout *layout)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("chats-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 14, 8);
    row->setSpacing(6);
    row->addWidget(new HalvoBrand(header), 1, Qt::AlignLeft | Qt::AlignVCenter);
    auto *toggle = new GlyphButton(QStringLiteral("search"), 24, {44, 44}, GlyphButton::Look::plain,
                                   ColorRole::onSurface, header);
    toggle->setFeel(GlyphButton::Feel::list);
    toggle->setObjectName(QStringLiteral("chats-search-toggle"));
    connect(toggle, &QAbstractButton::clicked, this, [this] { _setSearching(!_searching); });
    _searchToggle = toggle;
    row->addWidget(toggle);
    // _build made the button as a child of the screen, for the rail and the full list alike; here
    // it moves into the header.
    _addButton->setParent(header);
    row->addWidget(_addButton);
    layout->addWidget(header);
    bindText(toggle, Text("Search agents", "Agenten suchen"), TextSlot::toolTip);
    bindText(toggle, Text("Search agents", "Agenten suchen"), TextSlot::accessibleName);

    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("chats-search"));
    _searchField->addAction(icon(QStringLiteral("search"), 20, themeColor(ColorRole::onSurfaceVariant)),
                            QLineEdit::LeadingPosition);
    _searchField->setClearButtonEnabled(false);
    bindText(_searchField, Text("Search name or topic", "Name oder Thema suchen"), TextSlot::placeholder);
    bindText(_searchField, Text("Search name or topic", "Name oder Thema suchen"), TextSlot::accessibleName);
    // Each edit filters the list at once. _setSearching blocks this signal while it clears the
    // field, as it filters by itself.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        _query = text;
        _filter();
    });
    auto *searchBox = new QWidget(this);
    searchBox->setObjectName(QStringLiteral("chats-search-box"));
    auto *searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(16, 0, 16, 8);
    // The layout makes the box the field's parent, and _setSearching relies on that: it shows and
    // hides the box through parentWidget(). A further widget put between the two would break it.
    searchLayout->addWidget(_searchField);
    searchBox->hide();
    layout->addWidget(searchBox);

    _statusLine = new ThemedLabel(QString(), currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    _statusLine->setObjectName(QStringLiteral("chats-status"));
    _statusLine->setContentsMargins(20, 0, 20, 8);
    _statusLine->hide();
    layout->addWidget(_statusLine);

    _noticeBox = new QWidget(this);
    _noticeBox->setObjectName(QStringLiteral("chats-notices"));
    _noticeLayout = new QVBoxLayout(_noticeBox);
    _noticeLayout->setContentsMargins(16, 0, 16, 8);
    _noticeLayout->setSpacing(8);
    _noticeBox->hide();
    layout->addWidget(_noticeBox);
}

// Opening and closing both start from an empty query, so closing the search brings the whole list
// back. Needs the header's widgets, which the rail does not build.
void ChatsScreen::_setSearching(bool searching)
{
    _searching = searching;
    GlyphButton *toggle = _searchToggle;
    toggle->setGlyph(searching ? QStringLiteral("close") : QStringLiteral("search"));
    const Text tip = searching ? Text("Close search", "Suche schließen") : Text("Search agents", "Agenten suchen");
    bindText(toggle, tip, TextSlot::toolTip);
    bindText(toggle, tip, TextSlot::accessibleName);
    _searchField->parentWidget()->setVisible(searching);
    {
        // Without the block, clearing a filled field would send textChanged and filter once here
        // and again below.
        const QSignalBlocker quiet(_searchField);
        _searchField->clear();
    }
    _query.clear();
    _filter();
    if (searching)
        _searchField->setFocus();
}

// Called by the list for a row coming into view. Makes the widget, notes it in the agent's Row and
// fills it through _showRow. The handlers keep the agent's id and not the Row, because references
// into the hash do not outlast its changes.
QWidget *ChatsScreen::_makeItem(int index, QWidget *parent)
{
    const auto found = _rows.find(_shown.value(index));
    // An index outside _shown yields an empty id, and an id may have left _rows before _filter has
    // listed the rows anew; both give no widget.
    if (index < 0 || found == _rows.end())
        return nullptr;
    Row &row = *found;
    Clock &clock = *_app.clock;
    const QString id = row.agent.id();
    if (_compact) {
        auto *entry = new CompactChatEntry(row.agent, clock, parent);
        connect(entry, &QAbstractButton::clicked, this, [this, id] { _open(locations::chat(id), true); });
        row.item = entry;
    } else {
        // Made without a parent, since the swipe wrapper takes the row in; the wrapper is what the
        // list gets as the item.
        row.row = new ChatRow(row.agent, clock);
        const bool guest = _app.workspace && _app.workspace->value() && _app.workspace->value()->guest();
        std::function<void()> more;
        // A guest's wrapper gets an empty function, so it has no way to the agent's profile.
        // _accountChanged replaces the function on rows already made when this changes.
        if (!guest)
            more = [this, id] { _open(locations::agentProfile(id), _embedded); };
        auto *swipe = new SwipeActions(
            row.row, more, [this, id] { startDetached(_deleteAgent(id), "deleting an agent"); }, parent);
        swipe->setObjectName(QStringLiteral("swipe-") + id);
        connect(swipe, &SwipeActions::tapped, this, [this, id] { _openChat(id); });
        row.item = swipe;
        row.row->setDividerAbove(index > 0);
    }
    // The link from a widget back to its agent: _madeRows finds the Row by it, and eventFilter the
    // place in the list to move on from.
    row.item->setProperty("chatId", id);
    row.item->installEventFilter(this);
    _showRow(row);
    return row.item;
}

// --- Following the workspace ------------------------------------------------

void ChatsScreen::_workspaceChanged(const WorkspaceChange &change)
{
    // Without a workspace, or while it holds no value, the rows stay as they are.
    if (!_app.workspace)
        return;
    const std::optional<Workspace> &value = _app.workspace->value();
    if (!value)
        return;
    const Workspace &workspace = *value;
    if (change.everything || change.account)
        _accountChanged(workspace);
    // Gathers whether any step may have changed the order or the set of agents, so that sorting
    // and filtering run once at the end, however many conversations changed.
    bool reorder = false;
    if (change.everything || change.agents) {
        _syncAgents(workspace, change.everything);
        reorder = true;
    }
    // A change of everything has had its summaries read by _syncAgents already. In the loop the
    // call stands left of the ||, so each conversation is updated even after an earlier one has
    // asked for a new order.
    if (!change.everything) {
        for (const QString &id : change.conversations)
            reorder = _updateConversation(workspace, id, change) || reorder;
    }
    if (change.tasks && !change.everything) {
        // A task in progress makes its agent work.
        const QSet<QString> working = workspace.workingAgentIds();
        for (Row &row : _rows) {
            const bool isWorking = working.contains(row.agent.id());
            // Other rows are left alone: a task that starts or ends mostly concerns few agents,
            // and _showRow works out the time and preview afresh.
            if (isWorking != row.working) {
                row.working = isWorking;
                _showRow(row);
            }
        }
    }
    if (reorder)
        _sort();
}

// Brings _rows in line with the workspace's agents: new ones are added, known ones updated, and
// those gone dropped. The caller must sort afterwards, because new ids are just appended and
// _shown may still name agents that were removed.
void ChatsScreen::_syncAgents(const Workspace &workspace, bool everything)
{
    const QSet<QString> working = workspace.workingAgentIds();
    const QList<Agent> &agents = workspace.agents();
    // Rows not stamped by this pass belong to agents that are gone.
    const quint64 pass = ++_syncPass;
    // Counts the different agents met in this pass. With rows A, B, C and agents A, B, B, D it
    // reaches 3, as the second B is stamped already, while _rows has grown to 4; the difference
    // tells that C is gone.
    qsizetype listed = 0;
    _rows.reserve(agents.size());
    for (const Agent &agent : agents) {
        const QString &id = agent.id();
        auto found = _rows.find(id);
        if (found == _rows.end()) {
            // Its widget is made once the row comes into view.
            Row &row = _rows.emplace(id, agent, chatSummary(workspace.conversation(id))).value();
            row.working = working.contains(id);
            row.pass = pass;
            ++listed;
            _order.append(id);
            continue;
        }
        Row &row = *found;
        listed += row.pass != pass;
        row.pass = pass;
        // Compared before the next line overwrites the old record, else it would be true each
        // time.
        const bool same = row.agent.isSameRecord(agent);
        row.agent = agent;
        // Otherwise the summary stays, as reading a conversation for every agent is costly;
        // changed conversations come through _updateConversation.
        if (everything)
            row.summary = chatSummary(workspace.conversation(id));
        if (everything || !same) {
            row.working = working.contains(id);
            if (row.row)
                row.row->setAgent(agent);
            _showRow(row);
        }
    }
    // Every row was met in this pass, so the two sweeps below can be spared.
    if (listed == _rows.size())
        return;
    // Their widgets go as the list is listed again without them.
    _rows.removeIf([pass](const QHash<QString, Row>::iterator &it) { return it->pass != pass; });
    // _sort and _filter look each id of _order up in _rows without a check, so an id left here
    // without its row would be read past the end of the hash.
    _order.removeIf([this](const QString &id) { return !_rows.contains(id); });
}

// Updates one agent's summary and tells whether its sort key moved, which is when the list needs
// sorting. An agent without a row is passed over.
bool ChatsScreen::_updateConversation(const Workspace &workspace, const QString &agentId,
                                      const WorkspaceChange &change)
{
    auto found = _rows.find(agentId);
    if (found == _rows.end())
        return false;
    Row &row = *found;
    // The common case while a reply streams: only the last message changed,
    // in place. Take it by id instead of reading the whole conversation.
    bool onlyLast = !row.summary.lastId.isEmpty() && row.summary.shown
                    && row.summary.shown->id() == row.summary.lastId;
    const Message *last = nullptr;
    for (const QString &id : change.messageIds) {
        // One message that does not fit the short way settles it: the whole conversation is read
        // below, so the others need no look.
        if (!onlyLast)
            break;
        const Message *message = workspace.message(id);
        if (!message) {
            onlyLast = false; // removed: maybe ours
        } else if (message->agentId() == agentId) {
            // Another id than the last one, a context event or a changed time could alter which
            // message is shown or where the row sorts. If the last is m9 and m9 changes in its
            // text, the short way holds; a new m10 does not match and leads to a full reading.
            if (id != row.summary.lastId || message->contextEvent()
                || message->createdAt() != row.summary.shown->createdAt())
                onlyLast = false;
            else
                last = message;
        }
    }
    const qint64 before = row.summary.sortMicros;
    // In the short way lastId and sortMicros stay right, since id and time are unchanged. If the
    // named messages all belong to other agents, neither branch runs and the summary stays; with
    // no message named at all, it is read anew.
    if (onlyLast && last)
        row.summary.shown = *last;
    else if (!onlyLast || change.messageIds.isEmpty())
        row.summary = chatSummary(workspace.conversation(agentId));
    row.working = workspace.isAgentWorking(agentId);
    _showRow(row);
    return row.summary.sortMicros != before;
}

// Null in the rail and while the row has no widget. The same holds the other way round for
// entry(), which is null in the full list.
SwipeActions *ChatsScreen::Row::swipe() const { return qobject_cast<SwipeActions *>(item.data()); }

CompactChatEntry *ChatsScreen::Row::entry() const { return qobject_cast<CompactChatEntry *>(item.data()); }

QList<ChatsScreen::Row *> ChatsScreen::_madeRows()
{
    // The list's widgets stand on its viewport: the rows in view and the
    // few it keeps, however many agents there are.
    QList<Row *> made;
    // A child counts just when it is its row's present item, so a widget that has been replaced
    // for the same agent is passed over. The pointers returned lead into _rows and hold until that
    // hash changes.
    for (QObject *child : _list->viewport()->children()) {
        const auto found = _rows.find(child->property("chatId").toString());
        if (found != _rows.end() && found->item == child)
            made.append(&*found);
    }
    return made;
}

// The one place where a Row's data reaches its widget, in either form. Calling it for a row
// without a widget does nothing, which lets the update methods call it for any row.
void ChatsScreen::_showRow(Row &row)
{
    if (CompactChatEntry *entry = row.entry()) {
        entry->setAgent(row.agent, row.working);
        entry->setSelected(_selectedId == row.agent.id());
        return;
    }
    if (!row.row)
        return;
    const QDateTime now = _app.clock->now();
    // A name of any length from the service shows as far as a row holds.
    row.row->setContent({shownCut(row.agent.name(), rowTextLimit), chatTimeLabel(row.summary.shown, now),
                         chatPreview(row.summary.shown, row.working), row.agent.unread(), row.working});
    // With nothing selected the comparison is false for every id.
    row.row->setSelected(_selectedId == row.agent.id());
}

void ChatsScreen::_sort()
{
    // A list already in order (most changes leave it so) is left as it is,
    // checked without a copy of it. Else each agent's summary is looked up
    // once, not at every comparison: with thousands of agents the lookups
    // were most of the page's opening.
    const auto summary = [this](const QString &id) -> const ChatSummary & { return _rows.constFind(id)->summary; };
    const auto inOrder = [&summary](const QString &a, const QString &b) { return sortsBefore(summary(a), summary(b)); };
    if (!std::is_sorted(_order.cbegin(), _order.cend(), inOrder)) {
        struct Entry {
            const ChatSummary *summary;
            const QString *id;
        };
        // The entries point at the strings of _order and the summaries in _rows, so neither may
        // change until the new list is complete; that is why it is built apart and assigned last.
        std::vector<Entry> entries;
        entries.reserve(size_t(_order.size()));
        for (const QString &id : std::as_const(_order))
            entries.push_back({&summary(id), &id});
        // Agents that compare equal keep their present order, so they do not swap places from one
        // sort to the next.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return sortsBefore(*a.summary, *b.summary); });
        QStringList order;
        order.reserve(qsizetype(entries.size()));
        for (const Entry &entry : entries)
            order.append(*entry.id);
        _order = order;
    }
    // Needed even when the order was right: an agent may have been added or removed, and _shown
    // has to follow.
    _filter();
}

// Derives _shown from _order and the query, hands it to the list when it differs, and picks the
// list or the empty state. The rail takes no query.
void ChatsScreen::_filter()
{
    QStringList shown;
    if (_compact || _query.isEmpty()) {
        shown = _order;
    } else {
        for (const QString &id : std::as_const(_order))
            if (matchesChatQuery(_rows.constFind(id)->agent, _query))
                shown.append(id);
    }
    if (shown != _shown || _list->rowCount() != shown.size()) {
        // Only when what is listed changed: a new message, an agent added or
        // removed, another search. The rows in view keep their widgets.
        _shown = shown;
        _list->setRows(int(_shown.size()), _compact ? CompactChatEntry::entryHeight : ChatRow::rowHeight,
                       [this](int index, QWidget *parent) { return _makeItem(index, parent); }, LazyRows::From::kept);
        // Widgets that were kept still have the divider of their old place. A row that moves from
        // index 2 to 0 must lose its line, and the one it pushes down from the top must gain one.
        for (Row *row : _madeRows())
            if (const int index = _list->rowOf(row->item); row->row && index >= 0)
                row->row->setDividerAbove(index > 0);
    }
    if (_compact)
        return;
    const bool forQuery = !_query.isEmpty();
    if (!_shown.isEmpty()) {
        _body->setCurrentWidget(_list);
        return;
    }
    // Nobody found and no agents yet are two different pages, so the empty state is made anew when
    // the reason changes and reused otherwise. Deleting the old one also takes it out of the
    // stack.
    if (!_empty || _emptyForQuery != forQuery) {
        delete _empty;
        QWidget *action = nullptr;
        if (!forQuery) {
            const bool guest = _app.workspace && _app.workspace->value() && _app.workspace->value()->guest();
            auto *button = new QPushButton();
            button->setObjectName(QStringLiteral("chats-empty-add"));
            setButtonVariant(button, ButtonVariant::filled);
            bindText(button, addTooltip(guest));
            connect(button, &QPushButton::clicked, this, [this] { _add(); });
            action = button;
        }
        _empty = forQuery ? new EmptyState({"Nobody found", "Niemand gefunden"},
                                           {"Try another name or topic.",
                                            "Versuche einen anderen Namen oder ein anderes Thema."},
                                           AvatarKind::nova)
                          : new EmptyState({"Your first chat is waiting", "Dein erster Chat wartet"},
                                           {"Create an agent and start a conversation.",
                                            "Erstelle einen Agenten und starte ein Gespräch."},
                                           AvatarKind::nova, action);
        _empty->setObjectName(QStringLiteral("chats-empty"));
        _emptyForQuery = forQuery;
        _body->addWidget(_empty);
    }
    _body->setCurrentWidget(_empty);
}

void ChatsScreen::setSelectedId(const std::optional<QString> &selectedId)
{
    if (selectedId == _selectedId)
        return;
    const std::optional<QString> before = _selectedId;
    _selectedId = selectedId;
    // Two rows at most can look different. The check with contains comes first because the hash's
    // [] would add a row for an unknown id.
    for (const std::optional<QString> &id : {before, selectedId})
        if (id && _rows.contains(*id))
            _showRow(_rows[*id]);
}

void ChatsScreen::setSelectedIdText(const QString &id)
{
    setSelectedId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

QStringList ChatsScreen::shownIds() const { return _shown; }

// The id of the chat whose row has the keyboard, or an empty string when the focus is elsewhere.
QString ChatsScreen::focusedChatId() const
{
    const int index = _list->rowOf(QApplication::focusWidget());
    return index >= 0 ? _shown.value(index) : QString();
}

// Scrolls first, since a row out of view may have no widget to take the focus. If the chat is not
// listed or still has no widget, the add button gets the focus, so the keyboard is not left
// without a place.
void ChatsScreen::focusChat(const QString &id)
{
    const int index = int(_shown.indexOf(id));
    if (index >= 0) {
        _list->scrollToRow(index);
        if (QWidget *item = _list->rowWidget(index)) {
            item->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    _addButton->setFocus(Qt::TabFocusReason);
}

// Up and down move the keyboard along the listed chats.
bool ChatsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QString id = watched->property("chatId").toString();
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && !id.isEmpty()) {
            const QStringList ids = shownIds();
            const qsizetype at = ids.indexOf(id);
            // With three chats and the focus on the last, at is 2 and Down gives 3, which is
            // outside the list, so nothing moves. The key is still swallowed there and does not
            // reach the row.
            const qsizetype next = at + (key == Qt::Key_Down ? 1 : -1);
            if (at >= 0 && next >= 0 && next < ids.size())
                focusChat(ids[next]);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatsScreen::paintEvent(QPaintEvent *)
{
    if (_compact)
        return; // the rail paints its own ground
    QPainter(this).fillRect(rect(), chromeColors().chatListGround);
}

// --- Account, notices -------------------------------------------------------

void ChatsScreen::_accountChanged(const Workspace &workspace)
{
    const bool guest = workspace.guest();
    bindText(_addButton, addTooltip(guest), TextSlot::toolTip);
    bindText(_addButton, addTooltip(guest), TextSlot::accessibleName);
    // Rows made already got their function under the former account. Those made later ask for the
    // guest state themselves in _makeItem.
    for (Row *row : _madeRows()) {
        SwipeActions *swipe = row->swipe();
        if (!swipe)
            continue;
        const QString id = row->agent.id();
        std::function<void()> more;
        if (!guest)
            more = [this, id] { _open(locations::agentProfile(id), _embedded); };
        swipe->setOnMore(more);
    }
    if (_compact)
        return;
    if (workspace.agentServiceUrl() != _scopeAddress || workspace.apiToken() != _scopeToken) {
        // Another account or service: its notices are not this one's.
        _scopeAddress = workspace.agentServiceUrl();
        _scopeToken = workspace.apiToken();
        _notices.clear();
        _status.reset();
        // A retry still sleeping for the former account finds another number when it wakes and
        // gives up.
        ++_retryGeneration;
        _renderNotices();
        _renderStatus();
        // Before the first show there is nothing to hurry: the constructor's first load will read
        // the new account's notices.
        if (_firstShown)
            loadNotices();
    }
}

void ChatsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_compact)
        return;
    // Catches up on a retry that came due while the screen was hidden. The flag is cleared first,
    // so one missed retry means one load.
    if (_firstShown && _reloadWhenShown) {
        _reloadWhenShown = false;
        loadNotices();
    }
}

void ChatsScreen::loadNotices()
{
    if (!_compact)
        startDetached(_loadNotices(), "loading the notices");
}

// Reads the notices and renders them, or shows the failure's status and perhaps plans another try.
// Notices already on screen stay when a load fails.
QCoro::Task<void> ChatsScreen::_loadNotices()
{
    // This load makes a retry still waiting needless; the raised number stops it.
    ++_retryGeneration;
    // A newer load (the connection back, another account) takes over.
    const NewestLoad::Ticket ticket = _noticesLoad.start();
    const ServiceReader reader(_app.workspace, _app.service);
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    // A guest has no notices.
    if (!workspace || workspace->guest() || !reader.signedIn() || !_app.service)
        co_return;
    try {
        const std::optional<QJsonObject> answer = co_await NotificationClient(reader).list();
        // None: another account or service meanwhile, whose notices are not these.
        if (!ticket.current() || !answer)
            co_return;
        _status.reset();
        _notices = parseChatNotices(*answer);
        _renderStatus();
        _renderNotices();
    } catch (const AgentRuntimeException &failure) {
        // A failure of an overtaken load must not replace the status of the newer one.
        if (!ticket.current())
            co_return;
        _status = failure.status();
        _renderStatus();
        // Without a delay for this status no retry follows. The number is raised before it is
        // handed over, so this retry is the one that counts from now on.
        if (const std::optional<std::chrono::seconds> delay = noticeRetryDelay(failure.status(), failure.retryAfterSeconds()))
            startDetached(_retryAfter(*delay, ++_retryGeneration), "reloading the notices");
    }
}

QCoro::Task<void> ChatsScreen::_retryAfter(std::chrono::seconds delay, quint64 generation)
{
    // The screen may be destroyed during the sleep. The pointer is tested before the generation,
    // because reading a member of a destroyed screen would be invalid.
    QPointer<ChatsScreen> self(this);
    Clock &clock = *_app.clock;
    co_await clock.sleep(delay, this);
    if (!self || generation != _retryGeneration)
        co_return;
    // A hidden screen asks the service for nothing and leaves the load to showEvent.
    if (isVisible())
        loadNotices();
    else
        _reloadWhenShown = true;
}

void ChatsScreen::_renderStatus()
{
    // The rail has no status line, yet a language change calls this there too.
    if (!_statusLine)
        return;
    _statusLine->setVisible(_status.has_value());
    if (_status)
        _statusLine->setText(noticeStatusText(*_status));
}

QString ChatsScreen::statusText() const { return _status ? noticeStatusText(*_status) : QString(); }

void ChatsScreen::_renderNotices()
{
    if (!_noticeLayout)
        return;
    // An item taken from a layout belongs to the caller, and deleting it does not delete its
    // widget, so both go by hand.
    while (QLayoutItem *item = _noticeLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With five notices, three get a tile; the other two stay in _notices and move up as shown
    // ones are opened and removed.
    const qsizetype shown = std::min<qsizetype>(3, _notices.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const ChatNotice &notice = _notices[i];
        auto *tile = new NoticeTile(notice, _noticeBox);
        const QString id = notice.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { startDetached(_openNotice(id), "opening a notice"); });
        _noticeLayout->addWidget(tile);
    }
    _noticeBox->setVisible(shown > 0);
}

// Tells the service that the notice is opened, goes to the chat of the agent it names and then
// drops the tile. The id comes by value, as the coroutine keeps using it after the tile's click
// has returned.
QCoro::Task<void> ChatsScreen::_openNotice(QString noticeId)
{
    QPointer<ChatsScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    if (!reader.signedIn())
        co_return;
    UserAction action = [self, reader, noticeId]() -> QCoro::Task<void> {
        const std::optional<QJsonObject> answer = co_await NotificationClient(reader).open(noticeId);
        // None: the workspace changed account meanwhile; nothing of it is opened.
        if (!answer)
            co_return;
        // The id rule holds for the agent's id as for every id from the service.
        const QJsonValue agentId = answer->value(QLatin1String("agentId"));
        // A missing, non-text or unfit id ends the action by an exception, before a path is built
        // from it.
        if (!agentId.isString() || !AgentRuntime::safeId(agentId.toString()))
            throw AgentRuntimeException();
        if (self)
            self->_open(locations::chat(agentId.toString()), false);
    };
    const bool done = co_await perform(this, std::move(action));
    // After a failed action the notice keeps its tile and can be tapped again.
    if (!done || !self)
        co_return;
    _notices.removeIf([&](const ChatNotice &notice) { return notice.id == noticeId; });
    _renderNotices();
}

// --- Actions ----------------------------------------------------------------

void ChatsScreen::_open(const QString &path, bool go)
{
    // Outside a navigator there is nowhere to go, so the request is dropped.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Going changes the location directly, while a push is a task that lasts beyond this call and
    // therefore runs detached.
    if (go)
        navigator->go(path);
    else
        startDetached(navigator->push(path), "opening a page");
}

// Beside an open chat, in the rail or embedded, the chosen chat replaces the present location; the
// list standing alone pushes it on top of itself.
void ChatsScreen::_openChat(const QString &agentId)
{
    _open(locations::chat(agentId), _compact || _embedded);
}

// Guests get a new chat at once, others the page for creating an agent. The state is read at the
// tap, so a changed account needs no new connection.
void ChatsScreen::_add()
{
    const bool guest = _app.workspace && _app.workspace->value() && _app.workspace->value()->guest();
    if (guest)
        startDetached(_addGuestChat(), "starting a guest chat");
    else
        _open(locations::createAgent(), false);
}

QCoro::Task<void> ChatsScreen::_addGuestChat()
{
    QPointer<ChatsScreen> self(this);
    std::function<QCoro::Task<QString>(WorkspaceController &)> start
        = [](WorkspaceController &workspace) -> QCoro::Task<QString> { co_return co_await GuestOperations::of(workspace).newGuestChat(); };
    const std::optional<QString> id = co_await runActionFor(this, _app.workspace, std::move(start));
    // No id, an empty one or a screen that is gone in the meantime: the user stays where they are.
    if (id && self && !id->isEmpty())
        _open(locations::chat(*id), _embedded);
}

// Asks first, then deletes, and leaves the chat if it was the open one. The row is not removed
// here; it goes when _syncAgents no longer meets the agent.
QCoro::Task<void> ChatsScreen::_deleteAgent(QString agentId)
{
    QPointer<ChatsScreen> self(this);
    Confirmation ask;
    ask.title = tx("Delete agent?", "Agent löschen?");
    ask.text = tx("The agent and its chat will be removed.", "Der Agent und sein Chat werden entfernt.");
    ask.action = tx("Delete", "Löschen");
    ask.danger = true;
    ask.dialogKey = QStringLiteral("delete-agent-dialog");
    ask.cancelKey = QStringLiteral("cancel-delete-agent");
    ask.actionKey = QStringLiteral("confirm-delete-agent");
    const bool confirmed = co_await confirmAction(this, std::move(ask));
    // The dialog may stay open for any time, so the screen is checked before this is used again;
    // the same check follows the deletion.
    if (!confirmed || !self)
        co_return;
    ControllerCall remove = [agentId](WorkspaceController &workspace) -> QCoro::Task<void> {
        co_await AgentOperations::of(workspace).deleteAgent(agentId);
    };
    const bool done = co_await runAction(this, _app.workspace, std::move(remove));
    // Only a list still on screen leaves the deleted agent's chat: one that
    // was navigated away from meanwhile stays where the user went. The rail
    // swaps its compact and its wide list, so there the rail is what counts.
    if (!done || !self)
        co_return;
    // With a1 selected, deleting a1 goes back to the list of chats, while deleting a2 leaves the
    // open chat alone.
    const QWidget *screen = _embedded ? parentWidget() : this;
    if (screen && screen->isVisible() && _selectedId == agentId)
        _open(locations::chats(), true);
}

} // namespace halvo
