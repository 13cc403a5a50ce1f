/*
 * Shows one agent's conversation as a scrolling column of rows: a header, messages, local notes
 * between them and, in short chats, a footer. State answers the column's questions about rows and
 * makes their widgets, so a row may have no widget at a given time and callers have to expect
 * null. Workspace changes enter at onChanged, which updates single rows where it can, else
 * rebuilds them, and then lets the scroll bookkeeping decide on a jump. `bubbles` carries data and
 * callbacks to the message widgets. Row numbers hold until the next rebuild; message ids stay
 * valid across it.
 */
#include "features/chat/messages/ChatMessageList.h"

#include "application/Detached.h"
#include "application/TurnOperations.h"
#include "application/ConversationOperations.h"
#include "application/WorkspaceController.h"
#include "application/rules/ChatReplay.h"
#include "application/rules/ChatScrolling.h"
#include "design/MessageBar.h"
#include "design/Navigation.h"
#include "design/RobotPortrait.h"
#include "design/RunAction.h"
#include "features/chat/messages/ChatListEnds.h"
#include "features/chat/messages/ChatNavigation.h"
#include "features/chat/messages/MessageBubble.h"
#include "features/chat/messages/MessageColumn.h"
#include "features/chat/messages/NoteCard.h"
#include "design/WorkspaceDownloads.h"
#include "l10n/Language.h"
#include "markdown/MarkdownMessage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QUrlQuery>

#include <cmath>
#include <vector>

namespace halvo {

namespace {

enum class RowKind { header, note, message, footer };

// Which fields count depends on the kind: `message` and `position` for a message row, `note` for a
// note row. Header and footer use neither, and `position` stays -1 for all but messages.
struct RowItem {
    RowKind kind = RowKind::header;
    Message message;
    std::shared_ptr<const ChatNote> note;
    int position = -1; // the message's place in the conversation

    // Names a row across rebuilds, so that its widget and height can be carried over. The prefixes
    // keep a message id from meeting the key of another kind of row.
    QString key() const
    {
        switch (kind) {
        case RowKind::header: return QStringLiteral("h");
        case RowKind::footer: return QStringLiteral("f");
        case RowKind::message: return QStringLiteral("m:") + message.id();
        // A note has no id here, so its address serves. The old rows still hold their notes while
        // keys are compared, so a new note cannot have taken over an old one's address.
        case RowKind::note: return QStringLiteral("n:") + QString::number(quintptr(note.get()));
        }
        return {};
    }
};

} // namespace

// The column keeps a pointer to this object as its source of rows. `self`, `column` and
// `navigation` are not owned here: the two widgets are children of the list.
struct ChatMessageList::State final : ColumnRows {
    ChatMessageList *self;
    AppContext app;
    QString agentId;
    MessageColumn *column = nullptr;
    ChatNavigation *navigation = nullptr;
    BubbleContext bubbles;
    std::vector<RowItem> rows;
    // Derived from `rows`, like `promptRows`; indexRows() has to follow whenever `rows` is
    // exchanged, or lookups lead to the wrong row.
    QHash<QString, int> rowOfMessage;
    std::vector<int> promptRows;
    // Kept in the order they were added. A note's position is the number of messages that stood
    // above it at that time.
    std::vector<std::shared_ptr<const ChatNote>> notes;
    // Header texts and the signature read this copy, so replaceInPlace updates it along with the
    // row.
    QList<Message> messages; // the conversation as last shown
    bool contextBusy = false;
    QString contextMode = QStringLiteral("full");
    chatscroll::Bookkeeping book;
    chatscroll::Marks marks;
    // Becomes true with the first jump to the end at a real size, in resizeEvent. Until then, new
    // content causes no jump and jumps are not animated.
    bool firstJumpDone = false;
    // The reply whose view is still being built while the list waits, at
    // this offset, to go to the reply's end once it is whole.
    QString endFollower;
    // Has a meaning only while `endFollower` names a message.
    int endFollowOffset = 0;
    std::function<QCoro::Task<void>(QString, QString)> fileOpener;

    State(ChatMessageList *list, const AppContext &context, const QString &agent)
        : self(list), app(context), agentId(agent)
    {
    }

    const Workspace *workspace() const
    {
        // Null without a controller or while it holds no workspace, so callers have to test the
        // result.
        if (!app.workspace || !app.workspace->value())
            return nullptr;
        return &*app.workspace->value();
    }

    int messageGap() const { return bubbles.desktop ? 10 : 16; }

    // --- ColumnRows ----------------------------------------------------------
    int rowCount() const override { return int(rows.size()); }
    int gapAfter(int row) const override
    {
        // Header and footer carry their spacing inside their own heights, so no gap is added after
        // them.
        const RowKind kind = rows[size_t(row)].kind;
        return kind == RowKind::message || kind == RowKind::note ? messageGap() : 0;
    }
    // Guesses a height from the length of the text, without making a widget. The fixed values for
    // header and footer match what an empty ChatListHeader and a ChatListFooter (136 + 12) report.
    int estimateRow(int row, int width) const override
    {
        const RowItem &item = rows[size_t(row)];
        switch (item.kind) {
        case RowKind::header: return 8;
        case RowKind::footer: return 148;
        case RowKind::note: return 120;
        case RowKind::message: break;
        }
        const Message &message = item.message;
        if (message.contextEvent())
            return 90;
        if (message.pending() && !message.streaming())
            return 100;
        const double scale = bubbles.textScale;
        // Desktop bubbles are capped at 680, narrow ones at 76 % of the window, and both by the
        // row less 36. At scale 1 on a desktop, a row 700 wide gives 664, so about 87.8 characters
        // a line; 200 characters take 3 lines, and the sum is 63 + 22 + 33 + 2 = 120 without
        // chips.
        const int bubbleWidth = qMin(bubbles.desktop ? 680 : int(0.76 * bubbles.windowWidth), width - 36);
        // The floor of 10 keeps the divisor positive when the row is still very narrow, where the
        // bubble width less 32 could be 0 or below.
        const double perLine = qMax(10.0, (bubbleWidth - 32) / (7.2 * scale));
        int lines = 0;
        // An empty paragraph still takes a line, hence the minimum of 1; an empty text is one such
        // paragraph.
        for (const QStringView paragraph : QStringView(message.text()).split(QLatin1Char('\n')))
            lines += qMax(1, int(std::ceil(paragraph.size() / perLine)));
        const int chips = (message.tools().isEmpty() ? 0 : 32) + (message.files().isEmpty() && message.attachments().isEmpty() ? 0 : 34);
        return int(lines * 21 * scale) + 22 + 33 + chips + 2;
    }
    QWidget *createRow(int row, QWidget *parent) override
    {
        const RowItem &item = rows[size_t(row)];
        switch (item.kind) {
        case RowKind::header: {
            auto *header = new ChatListHeader(parent);
            header->setContent(headerContent());
            QObject::connect(header, &ChatListHeader::olderRequested, self, [this] { loadOlder(); });
            return header;
        }
        case RowKind::footer: {
            const auto agent = bubbles.agent;
            const Workspace *ws = workspace();
            return new ChatListFooter(agent ? agent->avatar() : AvatarKind::nova, bubbles.design,
                                      ws && ws->isAgentWorking(agentId), parent);
        }
        case RowKind::note: {
            // Held weakly so that the callback does not keep the note alive. Should the note be
            // gone, lock() gives null and hideNote does nothing.
            std::weak_ptr<const ChatNote> weak = item.note;
            return new NoteCard(item.note, [this, weak] { hideNote(weak.lock()); }, parent);
        }
        case RowKind::message: {
            auto *bubble = new MessageBubble(item.message, bubbles, parent);
            // Captures the message id and looks the row up when the signal comes: rows may have
            // been added or removed since the bubble was made, which would make a captured number
            // point elsewhere.
            QObject::connect(bubble, &MessageBubble::textGrew, self, [this, id = item.message.id()] {
                const auto at = rowOfMessage.constFind(id);
                if (at == rowOfMessage.cend())
                    return;
                // The message itself did not change: its view only caught up
                // with a text that was whole all along. A list that stood at
                // its end (as a chat opens) goes to the end of the whole text
                // once it is built, as it would have stood with the whole text
                // built at once, unless the user scrolled meanwhile. Not at
                // every slice: deep in a long text every paint of the view
                // walks the text from its start, and each slice repaints it.
                const int offset = column->offset();
                // The place has to be judged before rowChanged below, since a taller row raises
                // the maximum offset and a list at its end would no longer look so. During an
                // animation the offset is just a point on the way and tells nothing about where
                // the user wants to be.
                const bool steady = column->sized() && !column->animating();
                const bool follow = steady
                    && (offset >= column->maxOffset() || (endFollower == id && offset == endFollowOffset));
                column->rowChanged(*at);
                // Dropped at every growth and set again only if the list still follows and the
                // text is unfinished. Say the list stands at its maximum of 1000 and a slice
                // raises that to 1600: the id and offset 1000 are kept. If the offset is still
                // 1000 at the last slice, the list jumps to the end; had the user moved to 900, it
                // stays there.
                endFollower.clear();
                if (!follow)
                    return;
                const auto *grown = qobject_cast<MessageBubble *>(column->rowWidget(*at));
                if (grown && grown->textView() && !grown->textView()->isComplete()) {
                    endFollower = id;
                    endFollowOffset = column->offset();
                } else if (column->offset() < column->maxOffset()) {
                    column->jumpToEnd(false);
                }
            });
            QObject::connect(bubble, &MessageBubble::contentResized, self, [this, id = item.message.id()] {
                if (const auto at = rowOfMessage.constFind(id); at != rowOfMessage.cend())
                    column->rowChanged(*at);
            });
            return bubble;
        }
        }
        return nullptr;
    }

    // --- Reading the workspace -----------------------------------------------
    void readContext()
    {
        // Touches the data fields alone and leaves the callbacks from wireActions in place, so it
        // can run at any change. Without a workspace there is no agent, the text scale is 1 and
        // the service flags are off.
        const Workspace *ws = workspace();
        bubbles.agent = ws ? ws->agent(agentId) : std::nullopt;
        bubbles.design.reset();
        if (bubbles.agent) {
            bubbles.design = bubbles.agent->avatarDesign();
            // The agent's own design wins; the preset is looked up when there is none. `ws` cannot
            // be null here, since an agent was found through it.
            if (!bubbles.design && bubbles.agent->avatarPresetId())
                if (const auto preset = ws->avatarPreset(*bubbles.agent->avatarPresetId()))
                    bubbles.design = preset->design;
        }
        bubbles.textScale = ws ? ws->chatTextScale() : 1.0;
        bubbles.hasServiceAddress = ws && ws->agentServiceUrl().has_value();
        // Needs both a service address and a token that is not empty. Agents of the type chat get
        // no report actions even then.
        const bool signedIn = ws && ws->agentServiceUrl() && ws->apiToken() && !ws->apiToken()->isEmpty();
        bubbles.reportActions = signedIn && bubbles.agent && bubbles.agent->agentType() != AgentType::chat;
    }

    ChatListHeader::Content headerContent() const
    {
        ChatListHeader::Content content;
        // A marker among the messages already tells of the changed context, so the header does not
        // say it a second time. The busy text goes before both and is shown even with a marker
        // present.
        const bool markerShown = std::any_of(messages.begin(), messages.end(),
                                             [](const Message &m) { return m.contextEvent().has_value(); });
        if (contextBusy)
            content.contextStatus = tx("Updating context …", "Kontext wird aktualisiert …");
        else if (contextMode != QStringLiteral("full") && !markerShown)
            content.contextStatus = contextMode == QStringLiteral("compact")
                ? tx("Context compressed · conversation note active", "Kontext komprimiert · Gesprächsnotiz aktiv")
                : tx("New context · old messages stay visible", "Neuer Kontext · Alte Nachrichten bleiben sichtbar");
        if (messages.isEmpty())
            content.emptyLine = (bubbles.agent ? bubbles.agent->name() : QString())
                + tx(" is ready. Write what you want to start with.", " ist bereit. Schreib, womit ihr beginnen sollt.");
        // "Older messages" depends on whether the controller has a cursor for this agent, not on
        // how many messages are shown.
        content.older = app.workspace && ConversationOperations::of(*app.workspace).olderCursor(agentId).has_value();
        return content;
    }

    void refreshHeader()
    {
        // The header is row 0 in every build of the rows. If it has no widget now, createRow fills
        // in the current content when it makes one; its height is reported as changed either way.
        if (auto *header = qobject_cast<ChatListHeader *>(column->rowWidget(0)))
            header->setContent(headerContent());
        column->rowChanged(0);
    }

    // The rows for the conversation and the notes, keeping the widgets and
    // heights of rows that stay.
    void rebuildRows()
    {
        const Workspace *ws = workspace();
        messages = ws ? ws->conversation(agentId) : QList<Message>{};
        std::vector<RowItem> next;
        // Room for every message and note plus header and footer, so the vector does not grow
        // while it is filled.
        next.reserve(size_t(messages.size() + qsizetype(notes.size()) + 2));
        next.push_back({RowKind::header, {}, {}});
        // Adds the notes whose position passes the test, in the order they were added. With 3
        // messages, position 0 goes above the first, position 3 below the third, and position 5,
        // left from a longer conversation, to the end. So each note gets exactly one row.
        const auto notesAt = [&](auto matches) {
            for (const auto &note : notes)
                if (matches(note->position))
                    next.push_back({RowKind::note, {}, note});
        };
        notesAt([](int position) { return position == 0; });
        const int count = int(messages.size());
        for (int i = 0; i < count; ++i) {
            next.push_back({RowKind::message, messages[i], {}, i});
            notesAt([i](int position) { return position == i + 1; });
        }
        notesAt([count](int position) { return position > count && position > 0; });
        // The footer is there for 0 to 3 messages. With the fourth it goes, and its key is no
        // longer found among the new rows.
        if (count < 4)
            next.push_back({RowKind::footer, {}, {}});

        // Made while `rows` still holds the old state: it maps each key to the row number the
        // column knows at this moment.
        QHash<QString, int> oldIndex;
        for (int i = 0; i < int(rows.size()); ++i)
            oldIndex.insert(rows[size_t(i)].key(), i);
        // For each new row the number of the old row it continues, or -1 for a row that was not
        // there before.
        std::vector<int> previous(next.size(), -1);
        std::vector<int> changed;
        for (int i = 0; i < int(next.size()); ++i) {
            const auto found = oldIndex.constFind(next[size_t(i)].key());
            if (found == oldIndex.cend())
                continue;
            previous[size_t(i)] = *found;
            const RowItem &old = rows[size_t(*found)];
            // Two numberings meet here. The live bubble is fetched by its old number, as the
            // column has not been reset yet, while `changed` collects new numbers, reported after
            // the reset. Mixing them would update the wrong row.
            if (old.kind == RowKind::message && !old.message.isSameRecord(next[size_t(i)].message)) {
                if (auto *bubble = qobject_cast<MessageBubble *>(column->rowWidget(*found)))
                    bubble->setMessage(next[size_t(i)].message);
                changed.push_back(i);
            }
        }
        // The new rows and their index have to be in place before resetRows, because the column
        // reads row count, gaps and heights back from this object.
        rows = std::move(next);
        indexRows();
        column->resetRows(previous);
        for (int row : changed)
            column->rowChanged(row);
        // Whether the empty line or the context status applies depends on the messages just read.
        refreshHeader();
    }

    void indexRows()
    {
        rowOfMessage.clear();
        promptRows.clear();
        for (int i = 0; i < int(rows.size()); ++i) {
            const RowItem &row = rows[size_t(i)];
            if (row.kind != RowKind::message)
                continue;
            rowOfMessage.insert(row.message.id(), i);
            // Context markers are left out even when they count as from the user, so the prompt
            // buttons step over them.
            if (row.message.fromUser() && !row.message.contextEvent())
                promptRows.push_back(i);
        }
    }

    // Messages replaced in place (a token, a finished reply): only their rows.
    // False when the change needs the rows made again.
    bool replaceInPlace(const QSet<QString> &ids)
    {
        const Workspace *ws = workspace();
        if (!ws)
            return false;
        // Works in two passes: the first checks every id and collects copies, the second applies
        // them. When one id calls for a rebuild, false is returned before any row was touched, and
        // rebuildRows then starts from a consistent state.
        QList<std::pair<int, Message>> updates;
        for (const QString &id : ids) {
            const Message *now = ws->message(id);
            const auto row = rowOfMessage.constFind(id);
            // An id without a row is either a new message of this chat, which needs a new row, or
            // one that is of no concern here and is skipped.
            if (row == rowOfMessage.cend()) {
                if (now && now->agentId() == agentId)
                    return false; // a new message of this chat
                continue;
            }
            // A changed creation time may mean another place in the order, which cannot be handled
            // by exchanging the content of one row.
            if (!now || now->agentId() != agentId
                || !(now->createdAt() == rows[size_t(*row)].message.createdAt()))
                return false; // gone, moved elsewhere, or moved in time
            updates.append({*row, *now});
        }
        for (const auto &[row, message] : updates) {
            RowItem &item = rows[size_t(row)];
            // Skips records that did not change, which spares their bubbles a rebuild and their
            // rows a new measuring.
            if (item.message.isSameRecord(message))
                continue;
            const bool contextBefore = item.message.contextEvent().has_value();
            item.message = message;
            // Indexed by the place in the conversation, not by the row: header and notes shift the
            // row numbers.
            if (item.position >= 0 && item.position < messages.size())
                messages[item.position] = message;
            if (auto *bubble = qobject_cast<MessageBubble *>(column->rowWidget(row)))
                bubble->setMessage(message);
            column->rowChanged(row);
            // The header's status line gives way to a marker, so it changes when a message becomes
            // one or ceases to be one.
            if (contextBefore != message.contextEvent().has_value())
                refreshHeader();
        }
        return true;
    }

    // Rows without a widget need nothing here: createRow makes them later from the current
    // `bubbles`. Heights are all invalidated, because those rows may come out differently as well.
    void refreshBubbles()
    {
        for (int i = 0; i < int(rows.size()); ++i)
            if (auto *bubble = qobject_cast<MessageBubble *>(column->rowWidget(i)))
                bubble->refresh();
        column->invalidateHeights();
    }

    // Builds again only the live bubbles that `shows` picks, and measures
    // those again; the others (a long reply among them) stay as they are.
    void refreshBubbles(const std::function<bool(const Message &)> &shows)
    {
        for (int i = 0; i < int(rows.size()); ++i) {
            auto *bubble = qobject_cast<MessageBubble *>(column->rowWidget(i));
            if (bubble && shows(bubble->message())) {
                bubble->refresh();
                column->rowChanged(i);
            }
        }
    }

    // --- Scrolling -------------------------------------------------------------
    QList<int> promptOffsets() const
    {
        // Holds one offset for each entry of `promptRows`, in the same order; jumpPrompt relies on
        // that to get from an offset back to its row. Clamping keeps the offsets within what the
        // list can scroll to, so prompts close to the end may share the largest one.
        QList<int> offsets;
        const int top = column->maxOffset();
        offsets.reserve(qsizetype(promptRows.size()));
        for (int row : promptRows)
            offsets.append(std::clamp(column->rowTop(row) - chatscroll::promptReveal, 0, top));
        return offsets;
    }

    QString currentSignature() const
    {
        // Built from the count, the last message's id and the length of its text, so it changes
        // when a message arrives or the last reply grows. An empty chat has no last message to ask
        // and gives an empty string.
        const int count = int(messages.size());
        return count == 0 ? QString()
                          : chatscroll::signature(count, messages.last().id(), messages.last().text().size());
    }

    // `wasAway`: where the list stood before the change came in.
    void afterConversation(bool wasAway)
    {
        // `wasAway` has to come from before the rows changed, as new content alone can move the
        // end away from the list. A jump waits for the first placing, which goes to the end by
        // itself. The marks are then passed on even if they came out equal.
        const auto decision = book.onConversation(int(messages.size()), currentSignature(), wasAway);
        if (decision.jumpToLatest && firstJumpDone)
            self->jumpToLatest();
        trackScroll(true);
    }

    void trackScroll(bool force = false)
    {
        const chatscroll::Marks now =
            chatscroll::marks(column->offset(), column->maxOffset(), promptOffsets());
        // Equal marks are normally not reported again. The exception is a list that stands at its
        // end while something still counts as fresh: the bookkeeping is told then, even though
        // nothing moved.
        if (force || !(now == marks) || (!now.away && book.fresh())) {
            marks = now;
            book.onMarks(now);
        }
        updateNavigation();
    }

    void updateNavigation()
    {
        // Depends on the marks just stored, so trackScroll sets them first. The buttons get their
        // state even while hidden and are right when they appear.
        const bool shown = chatscroll::navigationShown(marks.away, int(promptRows.size()), column->maxOffset());
        navigation->setState(marks.hasAbove, marks.hasBelow, marks.away, book.fresh());
        navigation->setVisible(shown);
        placeNavigation();
    }

    void placeNavigation()
    {
        const QSize size = navigation->sizeHint();
        // Lower right corner, 12 and 8 pixels from the edges: in a list of 800 by 600 a hint of 40
        // by 100 gives the position 748, 492. Raised, because it lies over the column, which is
        // its sibling.
        navigation->setGeometry(self->width() - 12 - size.width(), self->height() - 8 - size.height(), size.width(),
                                size.height());
        navigation->raise();
    }

    void updateInsets()
    {
        QWidget *window = self->window();
        const int windowWidth = window ? window->width() : self->width();
        const bool desktop = isDesktopWidth(double(windowWidth));
        if (desktop) {
            // Side margins are 4 % of the window within 14 and 48: a desktop width of 1000 gives
            // 40, one of 1400 would give 56 and is held at 48.
            const int side = std::clamp(int(std::lround(0.04 * windowWidth)), 14, 48);
            column->setInsets(QMargins(side, 18, side, 18));
        } else {
            column->setInsets(QMargins(16, 12, 16, 16));
        }
        // On narrow windows bubble width is a share of the window width, so each change of that
        // width matters. On a desktop only the switch of layout does, and the bubbles are spared a
        // rebuild at every step of a resize.
        if (desktop != bubbles.desktop || (!desktop && windowWidth != bubbles.windowWidth)) {
            bubbles.desktop = desktop;
            bubbles.windowWidth = windowWidth;
            refreshBubbles();
        }
        bubbles.windowWidth = windowWidth;
    }

    // --- Actions -------------------------------------------------------------
    void snack(const QString &text)
    {
        // If someone listens to snackRequested, the text is left to them; otherwise the list shows
        // its own bar. The static holds the looked-up signal for all later calls.
        static const QMetaMethod signal = QMetaMethod::fromSignal(&ChatMessageList::snackRequested);
        if (self->isSignalConnected(signal))
            emit self->snackRequested(text);
        else
            showMessageBar(self, text);
    }

    void loadOlder()
    {
        if (!app.workspace)
            return;
        const QString cursor = ConversationOperations::of(*app.workspace).olderCursor(agentId).value_or(QString());
        if (cursor.isEmpty())
            return;
        // Agent and cursor are copied into the call, because it may still be running after this
        // method has returned.
        ControllerCall load = [agent = agentId, cursor](WorkspaceController &workspace) -> QCoro::Task<void> {
            co_await ConversationOperations::of(workspace).loadOlderMessages(agent, cursor);
        };
        startDetached(runAction(self, app.workspace, std::move(load)), "load older messages");
    }

    void hideNote(const std::shared_ptr<const ChatNote> &note)
    {
        if (!note)
            return;
        // Compares pointers, so exactly the card's own note goes. Heights change with the rebuild,
        // so the scroll marks are worked out afterwards.
        std::erase(notes, note);
        rebuildRows();
        trackScroll();
    }

    QCoro::Task<void> openFile(QString path)
    {
        // The list, and this State with it, can be destroyed while the coroutine waits. After each
        // co_await the guard has to be tested before any member is touched. `path` is taken by
        // value so that it lives in the coroutine's frame.
        QPointer<ChatMessageList> guard(self);
        // Marks the path as being opened before the wait begins; the bubbles' openFile callback
        // ignores further clicks on it until it is removed below, after success and failure alike.
        bubbles.openingFiles.insert(path);
        refreshOpening();
        try {
            if (fileOpener)
                co_await fileOpener(agentId, path);
            else
                co_await saveFile(path);
        } catch (...) {
            // Reached when a custom opener throws. saveFile catches failures itself and shows its
            // own message, so the user does not get two.
            if (guard && guard->isVisible())
                snack(tx("This file could not be opened.", "Diese Datei konnte nicht geöffnet werden."));
        }
        if (!guard)
            co_return;
        bubbles.openingFiles.remove(path);
        refreshOpening();
    }

    QCoro::Task<void> saveFile(QString path)
    {
        QPointer<ChatMessageList> guard(self);
        const Workspace *ws = workspace();
        if (!ws)
            co_return;
        // Address, token and service are copied before the wait, since the workspace may be
        // exchanged or gone by the time the download goes on.
        const std::optional<QString> address = ws->agentServiceUrl();
        const std::optional<QString> token = ws->apiToken();
        std::function<bool()> wanted = [guard] { return guard && guard->isVisible(); };
        const std::shared_ptr<const AgentRuntime> service = app.service;
        try {
            const QString saved = co_await downloadWorkspaceFile(agentId, address, wanted, path, token, *service);
            if (!guard || !guard->isVisible())
                co_return;
            // The part after the last slash: "Halvo/docs/plan.pdf" is reported as "plan.pdf".
            const QString name = saved.section(QLatin1Char('/'), -1);
            snack(tx("“", "„") + name + tx("” was saved under Halvo.", "“ wurde unter Halvo gespeichert."));
        } catch (...) {
            if (guard && guard->isVisible())
                snack(tx("The file could not be downloaded.", "Die Datei konnte nicht heruntergeladen werden."));
        }
    }

    void refreshOpening()
    {
        for (int i = 0; i < int(rows.size()); ++i)
            if (auto *bubble = qobject_cast<MessageBubble *>(column->rowWidget(i)))
                bubble->refreshOpening();
    }

    void openAppLink(const QUrl &url)
    {
        // Brings several spellings to one form. Host "settings" with the path "/abilities/" and no
        // host with the path "/settings/abilities" both end as "settings/abilities", without
        // leading or trailing slash.
        const QString path = url.path().startsWith(QLatin1Char('/')) ? url.path().mid(1) : url.path();
        const QString full = url.host().isEmpty() ? path : url.host() + QLatin1Char('/') + path;
        const QString target = full.endsWith(QLatin1Char('/')) ? full.chopped(1) : full;
        // For the abilities the decoded `tool` parameter goes along, empty if the link has none. A
        // target that matches no case opens the settings without naming a section.
        if (target == QStringLiteral("settings/abilities"))
            emit self->settingsRequested(QStringLiteral("Fähigkeiten"),
                                         QUrlQuery(url).queryItemValue(QStringLiteral("tool"), QUrl::FullyDecoded));
        else if (target == QStringLiteral("settings/google"))
            emit self->settingsRequested(QStringLiteral("Google"), QString());
        else if (target == QStringLiteral("settings/mailbox") || target == QStringLiteral("settings/credentials"))
            emit self->mailboxRequested();
        else
            emit self->settingsRequested(QString(), QString());
    }

    // Fills in the callbacks the bubbles use. It has to run before rows are made, because
    // createRow hands `bubbles` to each new bubble.
    void wireActions()
    {
        QPointer<WorkspaceController> controller = app.workspace;
        bubbles.stop = [this, controller](const Message &message) {
            // Keeps the id rather than the message, so the call does not depend on the bubble or
            // its record still being there.
            ControllerCall stop = [id = message.id()](WorkspaceController &workspace) -> QCoro::Task<void> {
                co_await TurnOperations::of(workspace).stopReply(id);
            };
            startDetached(runAction(self, controller, std::move(stop)), "stop reply");
        };
        bubbles.retry = [this, controller](const Message &message) {
            ControllerCall retry = [agent = agentId, id = message.id()](WorkspaceController &workspace)
                -> QCoro::Task<void> { co_await TurnOperations::of(workspace).retryReplies(agent, id); };
            startDetached(runAction(self, controller, std::move(retry)), "retry reply");
        };
        bubbles.copy = [this](const Message &message) {
            QGuiApplication::clipboard()->setText(message.text());
            snack(tx("Message copied. You can paste it now.", "Nachricht kopiert. Du kannst sie jetzt einfügen."));
        };
        bubbles.replay = [this](const Message &message) { emit self->replayRequested(message.id()); };
        bubbles.report = [this](const Message &message) { emit self->reportRequested(message.id()); };
        bubbles.reportable = isReportable;
        bubbles.memory = [this] { emit self->memoryRequested(); };
        bubbles.openFile = [this](const QString &path) {
            if (!bubbles.openingFiles.contains(path))
                startDetached(openFile(path), "open a message's file");
        };
        bubbles.chipPagesChanged = [this](const QString &id, int toolPages, int filePages) {
            // One page of each kind is the normal state, so it is stored as no entry. Keyed by
            // message id and kept outside the widget, the page counts outlast a bubble that is
            // made again.
            if (toolPages == 1 && filePages == 1)
                bubbles.chipPages.remove(id);
            else
                bubbles.chipPages.insert(id, {toolPages, filePages});
        };
        bubbles.appLink = [this](const QUrl &url) { openAppLink(url); };
        bubbles.reportAction = [this](const ResearchReport &report, bool open) {
            emit self->reportActionRequested(report.path, open);
        };
    }

    void onChanged(const WorkspaceChange &change)
    {
        // Without a workspace the rows stay as they last were.
        if (!workspace())
            return;
        // An agent change counts if it names this agent; settings and account changes count for
        // every agent, as text scale and service access come from there.
        const bool agentChanged = change.everything || (change.agents && change.agentIds.contains(agentId))
            || change.settings || change.account;
        if (agentChanged) {
            // An agent's status or unread count changes often; the bubbles,
            // whose texts can be long to lay out, are built again only when
            // what they show changed.
            const BubbleContext before = bubbles;
            readContext();
            if (change.everything || !sameBubbles(before, bubbles))
                refreshBubbles();
        }
        const bool conversation = change.everything || change.conversations.contains(agentId);
        // Taken before the rows are touched, because later steps may store new marks.
        const bool wasAway = marks.away;
        if (conversation) {
            // The cheap way is tried first; a false result has changed nothing, so the rebuild can
            // follow directly. If everything changed, the ids are not consulted at all.
            if (change.everything || !replaceInPlace(change.messageIds))
                rebuildRows();
            // The footer, where there is one, is the last row. Otherwise the cast gives null and
            // nothing happens; the header guarantees that there is a last row.
            if (auto *footer = qobject_cast<ChatListFooter *>(column->rowWidget(int(rows.size()) - 1)))
                footer->setWorking(workspace()->isAgentWorking(agentId));
            afterConversation(wasAway);
        } else if (agentChanged) {
            refreshHeader();
        }
    }
};

ChatMessageList::ChatMessageList(const AppContext &app, const QString &agentId, QWidget *parent)
    : QWidget(parent), _state(std::make_unique<State>(this, app, agentId))
{
    setObjectName(QStringLiteral("conversation-area"));
    State &s = *_state;
    s.column = new MessageColumn(this);
    s.column->setObjectName(QStringLiteral("conversation"));
    s.navigation = new ChatNavigation(this);
    s.navigation->hide();
    s.readContext();
    s.wireActions();
    // The order counts: context and callbacks are ready before the column can ask for a widget,
    // and the column knows its source before rebuildRows resets it.
    s.column->setRows(&s);
    s.rebuildRows();
    // The list opens at its end (see resizeEvent), so what it holds now is
    // not news.
    s.book.onConversation(int(s.messages.size()), s.currentSignature(), false);
    // Every move of the column passes through trackScroll, which keeps the marks, and with them
    // isAway() and the navigation buttons, up to date.
    connect(s.column, &MessageColumn::moved, this, [this] { _state->trackScroll(); });
    connect(s.navigation, &ChatNavigation::previousPrompt, this, [this] { jumpPrompt(true); });
    connect(s.navigation, &ChatNavigation::nextPrompt, this, [this] { jumpPrompt(false); });
    connect(s.navigation, &ChatNavigation::latest, this, &ChatMessageList::jumpToLatest);
    if (app.workspace)
        connect(app.workspace, &WorkspaceController::changed, this,
                [this](const WorkspaceChange &change) { _state->onChanged(change); });
    // Header texts are fixed when they are set, so they have to be made again in the new language.
    // The bubbles are refreshed whether or not the header has a widget.
    onLanguageChange(this, [this] {
        if (_state->column->rowWidget(0))
            _state->refreshHeader();
        _state->refreshBubbles();
    });
}

// Members are destroyed before QWidget deletes its children, so the column outlives `_state` and
// must not keep a pointer to it.
ChatMessageList::~ChatMessageList()
{
    // The column asks the rows for heights while it goes.
    _state->column->setRows(nullptr);
}

void ChatMessageList::setContextStatus(bool busy, const QString &mode)
{
    if (busy == _state->contextBusy && mode == _state->contextMode)
        return;
    _state->contextBusy = busy;
    _state->contextMode = mode;
    _state->refreshHeader();
}

void ChatMessageList::addNote(std::shared_ptr<const ChatNote> note)
{
    if (!note)
        return;
    // Works on a copy, as the note passed in is const and the position has to be set. The copy has
    // an address of its own, so adding one note twice gives two separate cards.
    auto placed = std::make_shared<ChatNote>(*note);
    placed->position = int(_state->messages.size());
    _state->notes.push_back(std::move(placed));
    _state->rebuildRows();
    jumpToLatest();
}

void ChatMessageList::jumpToLatest()
{
    // Animated only when motion is not reduced, the list is visible and it has been placed once;
    // in all other cases it goes to the end at once.
    _state->column->jumpToEnd(!reduceMotion() && isVisible() && _state->firstJumpDone);
}

void ChatMessageList::jumpPrompt(bool up)
{
    State &s = *_state;
    const QList<int> offsets = s.promptOffsets();
    const int offset = s.column->offset();
    const auto target = chatscroll::promptTarget(offset, offsets, up);
    if (!target)
        return;
    // Offsets and prompt rows run in parallel, so the index found in one serves for the other.
    // Where several prompts share an offset, the first of them is taken.
    const int index = int(offsets.indexOf(*target));
    const int row = s.promptRows[size_t(index)];
    // Measure everything between here and there, so that the prompt lands
    // exactly where its offset says.
    const int firstOnScreen = s.column->rowAt(s.column->offset());
    s.column->measureRows(qMin(row, firstOnScreen), qMax(row, firstOnScreen));
    MessageColumn *column = s.column;
    // The goal is passed as a function, not as the number found above: that number may rest on
    // estimated heights, while this is worked out from the measured ones.
    s.column->scrollTo(
        [column, row] { return std::clamp(column->rowTop(row) - chatscroll::promptReveal, 0, column->maxOffset()); },
        !reduceMotion());
}

int ChatMessageList::scrollOffset() const { return _state->column->offset(); }
int ChatMessageList::maxScrollOffset() const { return _state->column->maxOffset(); }
QList<int> ChatMessageList::promptOffsets() const { return _state->promptOffsets(); }
bool ChatMessageList::isAway() const { return _state->marks.away; }
bool ChatMessageList::hasFresh() const { return _state->book.fresh(); }
MessageColumn *ChatMessageList::column() const { return _state->column; }

MessageBubble *ChatMessageList::bubble(const QString &messageId) const
{
    // Null for an unknown id and also for a known message whose row has no widget at present.
    const auto row = _state->rowOfMessage.constFind(messageId);
    if (row == _state->rowOfMessage.cend())
        return nullptr;
    return qobject_cast<MessageBubble *>(_state->column->rowWidget(*row));
}

// Counts live widgets, which can be fewer than the messages of the conversation.
int ChatMessageList::bubbleCount() const
{
    int count = 0;
    for (int i = 0; i < int(_state->rows.size()); ++i)
        count += qobject_cast<MessageBubble *>(_state->column->rowWidget(i)) ? 1 : 0;
    return count;
}

void ChatMessageList::setSending(bool sending)
{
    if (sending == _state->bubbles.sending)
        return;
    // Stored for bubbles made later; the live ones are told directly, which spares them the full
    // refresh.
    _state->bubbles.sending = sending;
    for (int i = 0; i < int(_state->rows.size()); ++i)
        if (auto *bubble = qobject_cast<MessageBubble *>(_state->column->rowWidget(i)))
            bubble->setSending(sending);
}

void ChatMessageList::setToolNames(std::function<QString(const QString &)> label,
                                   std::function<QString(const QString &)> icon)
{
    _state->bubbles.toolLabel = std::move(label);
    _state->bubbles.toolIcon = std::move(icon);
    // Only a prompt's chips of the tools it asked for show their names.
    _state->refreshBubbles([](const Message &message) { return message.fromUser() && !message.tools().isEmpty(); });
}

void ChatMessageList::setReportBusy(const QString &path, bool busy)
{
    // Returns when the set already says the same, so a repeated call does not rebuild the bubbles.
    if (busy == _state->bubbles.openingReports.contains(path))
        return;
    if (busy)
        _state->bubbles.openingReports.insert(path);
    else
        _state->bubbles.openingReports.remove(path);
    _state->refreshBubbles();
}

void ChatMessageList::setFileOpener(std::function<QCoro::Task<void>(QString, QString)> opener)
{
    _state->fileOpener = std::move(opener);
}

void ChatMessageList::saveFile(const QString &path)
{
    startDetached(_state->saveFile(path), "save a message's file");
}

bool ChatMessageList::placed() const
{
    // A widget's size is Qt's placeholder until it or a layout sets it, and
    // a layout that runs inside a parent still at its placeholder passes that
    // on: the list has its real width once every widget up to the window was
    // placed. (The window itself takes its size from the window system.)
    for (const QWidget *widget = this; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (!widget->testAttribute(Qt::WA_Resized))
            return false;
    return true;
}

void ChatMessageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sizes that come before the list is placed are ignored. Otherwise the opening jump would be
    // spent on a placeholder size.
    if (!placed())
        return;
    State &s = *_state;
    // A list at its end stays there when the window changes its size.
    const bool atEnd = !s.marks.away;
    // Insets and geometry can change the largest offset and thereby the marks, which is why
    // `atEnd` was read before this.
    s.updateInsets();
    s.column->setGeometry(rect());
    // A list without area cannot be scrolled, so the opening jump waits for a size above 0 in both
    // directions. Someone reading further up keeps their place, as `atEnd` is false then.
    if ((!s.firstJumpDone || atEnd) && height() > 0 && width() > 0) {
        // Opening a chat starts at its end.
        s.firstJumpDone = true;
        s.column->jumpToEnd(false);
    }
    s.trackScroll();
}

void ChatMessageList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        _state->bubbles.darkTheme = currentTheme().brightness == Brightness::dark;
}

} // namespace halvo
