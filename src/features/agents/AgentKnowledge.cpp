/*
 * Shows what one agent has stored, drawn from two sources: the note, the learned text and the
 * memory switch come from the agent record in the workspace, while the entries, the journal and
 * the last night are loaded from the service. Workspace changes redraw the record's part through
 * _showAgent; _load replaces the service's part as a whole and redraws it through _showEntries and
 * _showJournal. Without a signed-in service the view works on the record alone. Edits that lock
 * the view set _busy and call _refresh, which alone decides what is enabled. Since coroutines can
 * outlast the view, they check a QPointer or a load ticket after waiting.
 */
#include "features/agents/AgentKnowledge.h"

#include "application/Detached.h"
#include "application/AgentOperations.h"
#include "application/ServiceReader.h"
#include "application/clients/MemoryClient.h"
#include "application/WorkspaceController.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/CompactRow.h"
#include "design/DialogOverlay.h"
#include "design/FormRows.h"
#include "design/GlyphButton.h"
#include "design/IconView.h"
#include "design/FirstLoad.h"
#include "design/LazyRows.h"
#include "design/LoadingView.h"
#include "design/Icons.h"
#include "design/Perform.h"
#include "design/PromptDraftSheet.h"
#include "design/RunAction.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "domain/AgentFromApi.h"
#include "domain/WorkspaceChange.h"
#include "features/agents/KnowledgeRow.h"
#include "design/RowHeights.h"
#include "features/agents/SharedMemorySheet.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

// How far the journal and the rows' texts stand in: past the rows' icons.
constexpr int textIndent = 40;

// A journal entry is read in full; only a text far longer than any journal
// page is cut, so that it cannot stall the view.
constexpr qsizetype journalTextLimit = 20000;

// A row with the divider that separates it from the next one.
QWidget *block(QWidget *row, QWidget *parent)
{
    // The row is moved under the new widget, so callers may create it without a parent. To hide a
    // row together with its divider, hide the returned widget and not the row.
    auto *widget = new QWidget(parent);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->setParent(widget);
    column->addWidget(row);
    column->addWidget(new Divider(textIndent, widget));
    return widget;
}

// The label starts without text; the caller binds or sets it. The key becomes the object name.
ThemedLabel *mutedText(const QString &key, QWidget *parent, bool small = false)
{
    const TextStyle style = small ? currentTheme().text.bodySmall : currentTheme().text.bodyMedium;
    auto *label = new ThemedLabel({}, style.withColor(ColorRole::onSurfaceVariant), parent);
    label->setObjectName(key);
    return label;
}

// What one load brought.
struct LoadedKnowledge {
    // Filled step by step by the action in _load, so after an early end the later fields keep
    // their defaults: an empty journal and no night.
    QList<MemoryEntry> entries;
    QList<JournalEntry> journal;
    std::optional<Night> lastNight;
    bool dropped = false; // the account changed meanwhile
};

} // namespace

// Builds the whole widget tree once; later calls only change texts, visibility and rows. The order
// of the calls at the end matters: the _show methods use nearly every member widget through
// _refresh, so they can run only after all of them exist.
AgentKnowledge::AgentKnowledge(QString agentId, bool showTitle, const AppContext &app, QWidget *parent)
    : QWidget(parent), _agentId(std::move(agentId)), _app(app)
{
    setObjectName(QStringLiteral("agent-knowledge"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // This label and _body take turns: _showAgent shows the label when the workspace has no such
    // agent, and the body otherwise.
    _missing = new ThemedLabel({}, currentTheme().text.bodyMedium, this);
    _missing->setObjectName(QStringLiteral("knowledge-agent-missing"));
    bindText(_missing, Text("Agent not found.", "Agent nicht gefunden."));
    outer->addWidget(_missing);
    _body = new QWidget(this);
    outer->addWidget(_body);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _title = new ThemedLabel({}, currentTheme().text.titleLarge, _body);
    _title->setObjectName(QStringLiteral("knowledge-title"));
    _title->setContentsMargins(0, 0, 0, 8);
    _title->setVisible(showTitle);
    column->addWidget(_title);

    _memorySwitch = new SwitchRow(QStringLiteral("memory-enabled"), QStringLiteral("psychology"),
                                  Text("Use memory", "Gedächtnis verwenden"), true, _body);
    connect(_memorySwitch, &SwitchRow::toggled, this,
            [this](bool on) { startDetached(_setMemoryEnabled(on), "switching an agent's memory"); });
    column->addWidget(_memorySwitch);
    column->addWidget(new Divider(0, _body));

    // The status line: loading, a failed load, or nothing stored.
    _status = LoadingView::bar(Text("Reload", "Erneut laden"), QStringLiteral("knowledge"), _body);
    // A retry runs the same _load as the first showing and takes a new ticket, so an older load
    // still on its way can no longer write its result.
    connect(_status, &LoadingView::retryRequested, this,
            [this] { startDetached(_load(), "loading an agent's knowledge"); });
    column->addWidget(_status);
    _empty = mutedText(QStringLiteral("knowledge-empty"), _body);
    _empty->setContentsMargins(0, 12, 0, 4);
    bindText(_empty, Text("Nothing remembered yet. In the chat your agent gets to know you over time. You can also "
                          "add something yourself.",
                          "Noch nichts gemerkt. Im Chat lernt dein Agent dich mit der Zeit kennen. Du kannst auch "
                          "selbst etwas hinzufügen."));
    column->addWidget(_empty);

    // The row itself opens the editor and its extra button forgets the text. Both act on the agent
    // record and need no service entry, so they take a Field instead of an id.
    _note = new KnowledgeRow(QStringLiteral("memory-note"), QStringLiteral("edit_note"),
                             Text("Your note", "Deine Notiz"), {});
    connect(_note, &QAbstractButton::clicked, this,
            [this] { startDetached(_editField(Field::note), "editing an agent's note"); });
    connect(_note->addButton(QString::fromLatin1(icons::close), QStringLiteral("forget"), Text("Forget", "Vergessen")),
            &QAbstractButton::clicked, this,
            [this] { startDetached(_forgetField(Field::note), "forgetting an agent's note"); });
    // The block is kept beside the row because _showAgent hides the row and its divider as one
    // when the note is empty.
    _noteBlock = block(_note, _body);
    column->addWidget(_noteBlock);

    _learned = new KnowledgeRow(QStringLiteral("memory-learned"), QStringLiteral("auto_awesome"),
                                Text("Learned from conversations", "Aus Gesprächen gelernt"), {});
    _learned->textLabel()->setObjectName(QStringLiteral("automatic-memory"));
    connect(_learned, &QAbstractButton::clicked, this,
            [this] { startDetached(_editField(Field::learned), "editing what an agent learned"); });
    connect(_learned->addButton(QString::fromLatin1(icons::close), QStringLiteral("forget"),
                                Text("Forget", "Vergessen")),
            &QAbstractButton::clicked, this,
            [this] { startDetached(_forgetField(Field::learned), "forgetting what an agent learned"); });
    _learnedBlock = block(_learned, _body);
    column->addWidget(_learnedBlock);

    // The entries: a list of usual length shows whole in the column around
    // the view; a very long one scrolls by itself and makes only what is seen.
    _entryList = new LazyRows(_body);
    _entryList->setObjectName(QStringLiteral("memory-entries"));
    _entryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bindText(_entryList, Text("Memories", "Erinnerungen"), TextSlot::accessibleName);
    column->addWidget(_entryList);

    // Single entries exist only at the service. Without a connection the same row therefore opens
    // the note, which is part of the agent record. The choice is made at the click, not here, so
    // it follows a later sign-in or sign-out.
    _add = makeActionRow(QStringLiteral("add-memory"), QString::fromLatin1(icons::add),
                         Text("Add something", "Etwas hinzufügen"), [this] {
                             if (_connected())
                                 startDetached(_editEntry(std::nullopt), "adding a memory");
                             else
                                 startDetached(_editField(Field::note), "editing an agent's note");
                         });
    _add->titleLabel()->setColorRole(ColorRole::primary);
    column->addWidget(block(_add, _body));
    _shared = makeValueRow(QStringLiteral("open-shared-memory"), QStringLiteral("groups"),
                           Text("Knowledge for all agents", "Wissen für alle Agenten"), std::nullopt,
                           [this] { startDetached(showSharedMemorySheet(this, _app), "showing shared knowledge"); });
    _shared->setParent(_body);
    column->addWidget(_shared);

    // The journal and the last night.
    _journalBlock = new QWidget(_body);
    auto *journal = new QVBoxLayout(_journalBlock);
    journal->setContentsMargins(0, 16, 0, 0);
    journal->setSpacing(0);
    auto *journalHeading =
        new ThemedLabel({}, currentTheme().text.titleMedium.withSize(14).withWeight(600), _journalBlock);
    journalHeading->setObjectName(QStringLiteral("journal-heading"));
    journalHeading->setContentsMargins(0, 0, 0, 4);
    bindText(journalHeading, Text("What happened recently", "Was zuletzt war"));
    journal->addWidget(journalHeading);
    _journalList = new LazyRows(_journalBlock);
    _journalList->setObjectName(QStringLiteral("journal-entries"));
    _journalList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _journalList->setMargins({textIndent, 0, 0, 0});
    bindText(_journalList, Text("What happened recently", "Was zuletzt war"), TextSlot::accessibleName);
    journal->addWidget(_journalList);
    column->addWidget(_journalBlock);

    _nightRow = new QWidget(_body);
    auto *night = new QHBoxLayout(_nightRow);
    night->setContentsMargins(0, 12, 0, 0);
    _nightText = mutedText(QStringLiteral("last-night"), _nightRow, true);
    night->addWidget(_nightText, 1, Qt::AlignVCenter);
    _undo = makeTextButton(QStringLiteral("undo-night"), Text("Undo", "Rückgängig"), _nightRow);
    connect(_undo, &QPushButton::clicked, this, [this] { startDetached(_undoNight(), "undoing a night"); });
    night->addWidget(_undo, 0, Qt::AlignVCenter);
    column->addWidget(_nightRow);

    column->addSpacing(12);
    _clearButton = makeTextButton(QStringLiteral("clear-knowledge"), Text("Clear knowledge", "Wissen leeren"), _body,
                                  true);
    connect(_clearButton, &QPushButton::clicked, this, [this] { startDetached(_clear(), "clearing knowledge"); });
    column->addWidget(_clearButton, 0, Qt::AlignLeft);

    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, &AgentKnowledge::_onChange);
    // Another language: the journal's dates read otherwise, and rows may wrap otherwise.
    onLanguageChange(this, [this] {
        // Row heights are estimated from the text and the width, so the lists are set again and
        // not just repainted. Empty lists have no rows to measure and are skipped.
        if (!_entries.isEmpty())
            _showEntries();
        if (!_journal.isEmpty())
            _showJournal();
    });
    // Puts the view in a consistent state before anything is loaded: the record's texts appear at
    // once, and the entry list, the journal and the night row are hidden because they are still
    // empty.
    _showAgent();
    _showEntries();
    _showJournal();
    loadWhenFirstShown(this, [this] { return _load(); }, "loading an agent's knowledge");
}

bool AgentKnowledge::isLoading() const
{
    return _status->state() == LoadingView::State::loading;
}

bool AgentKnowledge::hasFailed() const
{
    return _status->state() == LoadingView::State::failed;
}

// Reads the workspace anew at each call and returns nothing if there is no workspace, no value in
// it or no such agent. A result taken before a co_await may be out of date after it.
std::optional<Agent> AgentKnowledge::_agent() const
{
    if (!_app.workspace || !_app.workspace->value())
        return std::nullopt;
    return _app.workspace->value()->agent(_agentId);
}

ServiceReader AgentKnowledge::_reader() const
{
    return ServiceReader(_app.workspace, _app.service);
}

bool AgentKnowledge::_connected() const
{
    return _reader().signedIn();
}

// A missing agent counts as one with empty texts. An agent with an empty note, a learned text and
// no entries gives false; with the learned text empty too it gives true. The journal and the night
// do not count.
bool AgentKnowledge::_nothingStored() const
{
    const std::optional<Agent> agent = _agent();
    return (!agent || (agent->memory().isEmpty() && agent->dreamMemory().isEmpty())) && _entries.isEmpty();
}

// --- Loading -------------------------------------------------------------------

QCoro::Task<void> AgentKnowledge::_load()
{
    // Fetches entries, journal and nights in that order into a shared result, and takes it over
    // only if this is still the newest load and no entry was changed here in the meantime. The
    // members stay as they were until then, so a failed load leaves the earlier rows in place.
    QPointer<AgentKnowledge> self(this);
    const ServiceReader reader = _reader();
    if (!reader.signedIn()) {
        // Without a connection the view shows what the agent record holds.
        _status->showContent();
        _refresh();
        co_return;
    }
    // Starting a load makes this ticket the current one. It is also what tells, after the wait,
    // that the view still exists.
    const NewestLoad::Ticket ticket = _status->startLoad();
    // Remembers how many local changes there were at the start, for the comparison after the wait.
    const int changes = _entryChanges;
    _refresh();

    // Shared between this coroutine and the action, so the action can write its results without
    // reaching into the view, which may be gone by then.
    auto loaded = std::make_shared<LoadedKnowledge>();
    UserAction action = [reader, loaded, self, agentId = _agentId]() -> QCoro::Task<void> {
        const MemoryClient memory(reader);
        const std::optional<QJsonObject> memories = co_await memory.list(agentId);
        // No answer is not an error here. The dropped flag lets the end of _load tell this case
        // from a real failure, since both leave ok false.
        if (!memories || !self) {
            loaded->dropped = true; // the account changed, or the view closed, meanwhile
            throw ActionCancelled();
        }
        // Unlike the journal and the nights, the entries are required: a list that cannot be read
        // fails the whole load.
        const std::optional<QList<MemoryEntry>> entries = readMemoryEntries(memories->value(QStringLiteral("memories")));
        if (!entries)
            throw AgentRuntimeException();
        loaded->entries = *entries;
        // The journal and the nights are extras: without them the view still shows the entries.
        std::optional<QJsonObject> journal;
        try {
            // Only a runtime error of the service is swallowed, by ending the action normally with
            // the entries already in place. The nights are then not asked for either. The
            // cancellation below is thrown outside the try block and so still ends the load.
            journal = co_await memory.journal(agentId);
        } catch (const AgentRuntimeException &) {
            co_return;
        }
        if (!journal || !self) {
            loaded->dropped = true;
            throw ActionCancelled();
        }
        loaded->journal = readJournal(*journal);
        std::optional<QJsonObject> nights;
        try {
            nights = co_await memory.nights(agentId);
        } catch (const AgentRuntimeException &) {
            co_return;
        }
        if (!nights) {
            loaded->dropped = true;
            throw ActionCancelled();
        }
        // Reached only when all three answers came; an account without a readable last night
        // leaves the optional empty, which hides the night row.
        loaded->lastNight = readLastNight(*nights);
    };
    const bool ok = co_await perform(this, std::move(action));
    // Has to come before any use of a member. An outdated load leaves the status alone too,
    // because that now belongs to the newer one.
    if (!ticket.current())   // a newer load, or the view is gone
        co_return;
    // Say the count was 3 at the start and an entry was deleted during the load, making it 4: the
    // answer may still hold the deleted entry, and showing it would bring the row back. The nested
    // load takes its own ticket and sets the status when it ends, so nothing is left to do here.
    if (ok && changes != _entryChanges) {
        // The entries changed here while this load was on its way: ask again.
        co_await _load();
        co_return;
    }
    if (ok) {
        // All three are replaced together. If the journal could not be fetched this time, an older
        // journal and night disappear as well instead of standing beside newer entries.
        _entries = loaded->entries;
        _journal = loaded->journal;
        _lastNight = loaded->lastNight;
        _showEntries();
        _showJournal();
    }
    // A dropped load shows content rather than a failure, so no retry is offered for an answer
    // that was merely discarded.
    if (ok || loaded->dropped)
        _status->showContent();
    else
        _status->showFailure();
    _refresh();
}

// --- The agent record's fields -------------------------------------------------------

QCoro::Task<void> AgentKnowledge::_setMemoryEnabled(bool on)
{
    // Stores the switch in the agent record and locks the view while doing so. The result of the
    // action is not looked at: whether it worked or not, _showAgent sets the switch from the
    // record, so a failed save turns it back.
    QPointer<AgentKnowledge> self(this);
    const std::optional<Agent> agent = _agent();
    if (!agent)
        co_return;
    _busy = true;
    _refresh();
    // Names just the field that changes; the rest of the record comes from the copy taken above.
    Agent::Changes changes;
    changes.memoryEnabled = on;
    Agent changed = agent->copyWith(changes);
    ControllerCall call = [changed](WorkspaceController &workspace) { return AgentOperations::of(workspace).updateAgent(changed); };
    co_await runAction(this, _app.workspace, std::move(call));
    if (!self)
        co_return;
    _busy = false;
    _showAgent(); // the switch always shows what is stored
}

QCoro::Task<void> AgentKnowledge::_editField(Field field)
{
    // Opens the draft sheet with the stored text and leaves the saving to _saveField through
    // onAccept. It does not set _busy, since nothing is written until the user accepts.
    QPointer<AgentKnowledge> self(this);
    const std::optional<Agent> agent = _agent();
    if (!agent)
        co_return;
    const QString name = agent->name();
    PromptDraftOptions options;
    options.title = field == Field::note ? tx("Note", "Notiz")
                                         : tx("Learned from conversations", "Aus Gesprächen gelernt");
    options.description = tx(QStringLiteral("This is what ") + name
                                 + QStringLiteral(" should remember. You can change or delete it at any time."),
                             QStringLiteral("Das soll sich ") + name
                                 + QStringLiteral(" merken. Du kannst es jederzeit ändern oder löschen."));
    options.preparePurpose = QStringLiteral("memory");
    options.agentId = _agentId;
    options.acceptLabel = tx("Save", "Speichern");
    // Holds the guard instead of this, because the view can go away while the sheet is open.
    // Accepting then reports false, as nothing was saved.
    options.onAccept = [self, field](QString text) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->_saveField(field, std::move(text));
    };
    // The full stored text goes into the editor, not the shortened one from the row; otherwise
    // saving would lose everything behind the cut.
    const QString current = field == Field::note ? agent->memory() : agent->dreamMemory();
    co_await PromptDraftSheet::open(this, current, 4000, std::move(options));
    // The rows follow the workspace's change on their own.
}

// Writes one of the two texts to the agent record and returns whether it worked. It is shared by
// the editor and by forgetting, which saves an empty text.
QCoro::Task<bool> AgentKnowledge::_saveField(Field field, QString text)
{
    const QString agentId = _agentId;
    ControllerCall call = [agentId, field, text](WorkspaceController &workspace) -> QCoro::Task<void> {
        // The agent is looked up inside the call, when it runs. A sheet can stay open for long,
        // and a copy from before it opened would write back old values of the other fields.
        const std::optional<Agent> agent = workspace.value() ? workspace.value()->agent(agentId) : std::nullopt;
        if (!agent)
            throw AgentRuntimeException(tx("Agent not found.", "Agent nicht gefunden."));
        Agent::Changes changes;
        // Sets one field only, so saving the note does not touch the learned text, and the other
        // way round.
        if (field == Field::note)
            changes.memory = text;
        else
            changes.dreamMemory = text;
        co_await AgentOperations::of(workspace).updateAgent(agent->copyWith(changes));
    };
    co_return co_await runAction(this, _app.workspace, std::move(call));
}

// Forgetting leaves the field empty in the record. The workspace's change then reaches _showAgent,
// which hides the row; here only the lock is set and released. If the save fails, the text and its
// row stay.
QCoro::Task<void> AgentKnowledge::_forgetField(Field field)
{
    QPointer<AgentKnowledge> self(this);
    _busy = true;
    _refresh();
    const QString nothing;
    co_await _saveField(field, nothing);
    if (!self)
        co_return;
    _busy = false;
    _refresh();
}

// --- Entries -------------------------------------------------------------------------

QCoro::Task<void> AgentKnowledge::_editEntry(std::optional<MemoryEntry> entry)
{
    // Adds an entry when called without one and changes the given one otherwise. After a save the
    // whole list is loaded again instead of being patched, because a new entry has no id here
    // until the service has given it one.
    QPointer<AgentKnowledge> self(this);
    const ServiceReader reader = _reader();
    PromptDraftOptions options;
    options.title = entry ? tx("Change memory", "Erinnerung ändern") : tx("Add memory", "Erinnerung hinzufügen");
    options.description = tx("Save a concrete piece of information. You can edit or delete it later.",
                             "Speichere eine konkrete Information. Du kannst sie später bearbeiten oder löschen.");
    options.preparePurpose = QStringLiteral("memory");
    options.agentId = _agentId;
    options.acceptLabel = tx("Save", "Speichern");
    // The id alone decides between update and add later on. It is copied out, so the save does not
    // depend on the row or the list, which may be rebuilt while the sheet is open.
    const std::optional<QString> id = entry ? std::optional<QString>(entry->id) : std::nullopt;
    options.onAccept = [self, reader, id, agentId = _agentId](QString text) -> QCoro::Task<bool> {
        // There is no wait between this check and the call of perform below, so self is still
        // valid when it is passed on.
        if (!self)
            co_return false;
        UserAction save = [reader, id, agentId, text]() -> QCoro::Task<void> {
            std::optional<QJsonObject> answer;
            if (id)
                answer = co_await MemoryClient(reader).update(agentId, *id, text);
            else
                answer = co_await MemoryClient(reader).add(agentId, text);
            // An answer dropped because the account changed meanwhile: whether the
            // entry was stored is not known, so the sheet stays open and says so.
            if (!answer)
                throw AgentRuntimeException();
        };
        co_return co_await perform(self, std::move(save));
    };
    // (g++ 12: the text as a named local, not a temporary, in the co_await.)
    const QString content = entry ? entry->content : QString();
    const std::optional<QString> saved = co_await PromptDraftSheet::open(this, content, 800, std::move(options));
    // Closing the sheet without saving gives no text, and then there is nothing to load again.
    if (self && saved)
        co_await _load();
}

QCoro::Task<void> AgentKnowledge::_deleteEntry(QString id)
{
    // The id is taken by value because the row whose button started this can be destroyed during
    // the wait, for example when a load rebuilds the list.
    QPointer<AgentKnowledge> self(this);
    _busy = true;
    _refresh();
    UserAction remove = [reader = _reader(), agentId = _agentId, id]() -> QCoro::Task<void> {
        // Without a positive answer the deletion counts as not done: the action ends as cancelled,
        // ok is false and the entry stays in the list.
        if (!co_await MemoryClient(reader).remove(agentId, id))
            throw ActionCancelled();
    };
    const bool ok = co_await perform(this, std::move(remove));
    if (!self)
        co_return;
    _busy = false;
    if (ok) {
        // Tells a load that started before the deletion that its answer may be out of date; see
        // the comparison in _load. The entry is then taken out locally, so the row disappears
        // without another request.
        ++_entryChanges;
        _entries.removeIf([&id](const MemoryEntry &entry) { return entry.id == id; });
        _showEntries();
    }
    _refresh();
}

// --- Clearing and the nights -------------------------------------------------------------

QCoro::Task<void> AgentKnowledge::_clear()
{
    // Asks first, then clears in one of two ways: through the service, which also deletes the
    // entries, or without a connection by emptying the two texts in the agent record. The journal
    // and the last night are not touched in either case.
    QPointer<AgentKnowledge> self(this);
    Confirmation question;
    question.title = tx("Clear knowledge?", "Wissen leeren?");
    question.text = tx("Everything this agent knows about you will be deleted: note, learned things and all "
                       "individual memories. Your chats are kept.",
                       "Alles, was dieser Agent über dich weiß, wird gelöscht: Notiz, Gelerntes und alle einzelnen "
                       "Erinnerungen. Deine Chats bleiben erhalten.");
    question.action = tx("Delete everything", "Alles löschen");
    question.danger = true;
    const bool yes = co_await confirmAction(this, std::move(question));
    if (!yes || !self)
        co_return;
    // Looked up only after the question was answered, since the agent can be removed while the
    // dialog is open.
    const std::optional<Agent> agent = _agent();
    if (!agent)
        co_return;
    _busy = true;
    _refresh();
    const QString success = tx("Knowledge cleared.", "Wissen geleert.");
    bool ok = false;
    if (_connected()) {
        UserAction clear = [reader = _reader(), workspace = _app.workspace,
                            agentId = _agentId]() -> QCoro::Task<void> {
            // The answer is the agent as it stands after clearing. It replaces the one in the
            // workspace, so the note and the learned text need no second write. The workspace is
            // tested after the wait because it can disappear in the meantime.
            const std::optional<QJsonObject> answer = co_await MemoryClient(reader).clear(agentId);
            if (!answer || !workspace)
                throw ActionCancelled();
            // The service's agent, read as a new one: nothing of it is unread.
            co_await AgentOperations::of(*workspace).replaceAgent(agentFromApiJson(*answer, 0));
        };
        ok = co_await perform(this, std::move(clear), success);
    } else {
        // Both texts are emptied in one update, so the record is not left with only one of them
        // cleared.
        Agent::Changes changes;
        changes.dreamMemory = QString();
        changes.memory = QString();
        Agent cleared = agent->copyWith(changes);
        ControllerCall call = [cleared](WorkspaceController &workspace) { return AgentOperations::of(workspace).updateAgent(cleared); };
        ActionReport report;
        report.success = success;
        ok = co_await runAction(this, _app.workspace, std::move(call), std::move(report));
    }
    if (!self)
        co_return;
    _busy = false;
    // The rows are dropped only after success. Raising the count keeps a load that began before
    // the clearing from putting the old entries back.
    if (ok) {
        ++_entryChanges;
        _entries.clear();
        _showEntries();
    }
    _refresh();
}

QCoro::Task<void> AgentKnowledge::_undoNight()
{
    // Asks, undoes the night at the service and then loads everything again, because undoing can
    // change entries, journal and night alike and none of that can be worked out here.
    QPointer<AgentKnowledge> self(this);
    Confirmation question;
    question.title = tx("Undo night?", "Nacht zurücknehmen?");
    question.text = tx("The changes of this night will be undone. Condensing of old entries stays.",
                       "Die Änderungen dieser Nacht werden zurückgenommen. Das Verdichten alter Einträge bleibt "
                       "bestehen.");
    question.action = tx("Undo", "Zurücknehmen");
    const bool yes = co_await confirmAction(this, std::move(question));
    if (!yes || !self)
        co_return;
    _busy = true;
    _refresh();
    UserAction undo = [reader = _reader(), agentId = _agentId]() -> QCoro::Task<void> {
        if (!co_await MemoryClient(reader).undoNight(agentId))
            throw ActionCancelled();
    };
    const QString undone = tx("The night was undone.", "Die Nacht wurde zurückgenommen.");
    co_await perform(this, std::move(undo), undone);
    if (!self)
        co_return;
    // The lock is released before the load starts, because _load shows its progress through the
    // status line and does not use _busy. The load also runs after a failed undo, so the view
    // matches the service either way.
    _busy = false;
    _refresh();
    co_await _load();
}

// --- Showing ---------------------------------------------------------------------------

void AgentKnowledge::_onChange(const WorkspaceChange &change)
{
    // Changes to other agents are ignored. With agentIds holding only another agent's id, and
    // neither everything nor account set, nothing is redrawn. Entries and journal are not part of
    // the workspace, so no load is started here.
    if (change.everything || change.account || (change.agents && change.agentIds.contains(_agentId)))
        _showAgent();
}

void AgentKnowledge::_showAgent()
{
    // Draws everything that comes from the agent record. Without an agent it returns before
    // _refresh, which is enough because the whole body is hidden.
    const std::optional<Agent> agent = _agent();
    _missing->setVisible(!agent);
    _body->setVisible(agent.has_value());
    if (!agent)
        return;
    const QString name = agent->name();
    bindText(_title, Text([name] { return knowledgeTitle(name); }));
    _memorySwitch->setOn(agent->memoryEnabled());
    // The cut is for display only; the record keeps the full text. Visibility is decided by the
    // stored text, so an emptied note takes its divider with it.
    _note->textLabel()->setText(shownCut(agent->memory(), rowTextLimit));
    _noteBlock->setVisible(!agent->memory().isEmpty());
    _learned->textLabel()->setText(shownCut(agent->dreamMemory(), rowTextLimit));
    _learnedBlock->setVisible(!agent->dreamMemory().isEmpty());
    _refresh();
}

void AgentKnowledge::_showEntries()
{
    // Measures each text once, so that a change of width needs no new pass over the contents. The
    // extents are looked up by row number and must match _entries one to one; whoever changes
    // _entries has to call this method before the list asks for a row again.
    _entryExtents.clear();
    _entryExtents.reserve(_entries.size());
    for (const MemoryEntry &entry : std::as_const(_entries))
        _entryExtents << TextExtent::of(shownCut(entry.content, rowTextLimit));
    // The rows of another list (after a load, a forget, a clear) stand where the user was.
    _entryList->setRows(
        int(_entries.size()),
        [this](int row, int width) { return knowledgeRowHeight(_entryExtents.at(row), width, 1) + 1; },
        [this](int row, QWidget *parent) { return _makeEntryRow(row, parent); }, LazyRows::From::kept);
    _entryList->setVisible(!_entries.isEmpty());
    // Comes after the rows are set, because the height of the list depends on them.
    fitToRows(_entryList, knowledgeListCap);
    _refresh();
}

QWidget *AgentKnowledge::_makeEntryRow(int index, QWidget *parent)
{
    // Builds the widget for one row when the list asks for it. An index outside the current
    // entries gives no widget.
    if (index < 0 || index >= _entries.size())
        return nullptr;
    // A copy, because the click handlers below keep the entry and its id, and _entries may have
    // been replaced by the time of a click.
    const MemoryEntry entry = _entries.at(index);
    auto *row = new KnowledgeRow(QStringLiteral("memory-entry-") + entry.id,
                                 entry.timeLimited ? QString::fromLatin1(icons::schedule) : QStringLiteral("bookmark"),
                                 entry.timeLimited ? Text("Time-limited", "Befristet")
                                                   : Text("Stays permanently", "Bleibt dauerhaft"),
                                 shownCut(entry.content, rowTextLimit));
    connect(row, &QAbstractButton::clicked, this,
            [this, entry] { startDetached(_editEntry(entry), "changing a memory"); });
    connect(row->addButton(QString::fromLatin1(icons::close), QStringLiteral("forget"), Text("Forget", "Vergessen")),
            &QAbstractButton::clicked, this,
            [this, id = entry.id] { startDetached(_deleteEntry(id), "forgetting a memory"); });
    return block(row, parent);
}

void AgentKnowledge::_showJournal()
{
    // Draws the journal and the last night, each hidden when there is nothing to show. As with the
    // entries, the extents must be refilled whenever _journal changes, since the height callback
    // uses the same index for both.
    _journalExtents.clear();
    _journalExtents.reserve(_journal.size());
    for (const JournalEntry &entry : std::as_const(_journal))
        _journalExtents << TextExtent::of(shownCut(entry.content, journalTextLimit));
    _journalList->setRows(
        int(_journal.size()),
        [this](int row, int width) {
            const TypeScale &type = currentTheme().text;
            // The period is a line of dates; only a service's odd dates make it longer.
            const JournalEntry &entry = _journal.at(row);
            // Estimates the length without building the date line: a start and an end of 25
            // characters each count as 70. The sum of the two is cut at rowTextLimit before the 20
            // is added, so an overlong value cannot make a huge row.
            const TextExtent period{qMin(entry.start.size() + entry.end.size(), rowTextLimit) + 20, 0};
            // Has to match the margins in _makeJournalRow: 8 above the text, 2 between text and
            // period, 8 below, so 18 plus the two text heights. From the second row on the divider
            // is added. A change in one place needs the same change in the other, or rows would be
            // cut off or leave gaps.
            return (row > 0 ? currentTheme().components.dividerThickness : 0) + 8
                   + estimatedTextHeight(type.bodyMedium, _journalExtents.at(row), width) + 2
                   + estimatedTextHeight(type.bodySmall, period, width) + 8;
        },
        [this](int row, QWidget *parent) { return _makeJournalRow(row, parent); }, LazyRows::From::kept);
    fitToRows(_journalList, knowledgeListCap);
    _journalBlock->setVisible(!_journal.isEmpty());
    _nightRow->setVisible(_lastNight.has_value());
    if (_lastNight) {
        const Night night = *_lastNight;
        bindText(_nightText, Text([night] { return shownCut(nightLine(night), rowTextLimit); }));
        // Set only when there is a night; without one the button is hidden along with its row.
        _undo->setVisible(night.canUndo);
    }
}

QWidget *AgentKnowledge::_makeJournalRow(int index, QWidget *parent)
{
    if (index < 0 || index >= _journal.size())
        return nullptr;
    // Copied because the period label's text lambda keeps the entry and can outlast the current
    // _journal.
    const JournalEntry entry = _journal.at(index);
    auto *widget = new QWidget(parent);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The divider stands above a row here, not below it as in block, so the first row has none and
    // the last one ends without a line.
    if (index > 0)
        column->addWidget(new Divider(0, widget));
    auto *text = new ThemedLabel(shownCut(entry.content, journalTextLimit), currentTheme().text.bodyMedium, widget);
    text->setObjectName(QStringLiteral("journal-entry"));
    text->setContentsMargins(0, 8, 0, 0);
    column->addWidget(text);
    ThemedLabel *period = mutedText(QStringLiteral("journal-period"), widget, true);
    period->setContentsMargins(0, 2, 0, 8);
    bindText(period, Text([entry] { return shownCut(journalPeriod(entry), rowTextLimit); }));
    column->addWidget(period);
    return widget;
}

// Works out every enabled state from _busy, the load status and what is stored. It changes none of
// these itself, so it can be called at any time after the widgets exist, and must be called after
// one of them changes.
void AgentKnowledge::_refresh()
{
    const bool nothing = _nothingStored();
    const bool loading = isLoading();
    const bool failed = hasFailed();
    // The hint needs a finished load. While loading or after a failure an empty list does not mean
    // that nothing is stored.
    _empty->setVisible(!loading && !failed && nothing);
    _memorySwitch->setEnabled(!_busy);
    _note->setEnabled(!_busy);
    _learned->setEnabled(!_busy);
    // The rows, made or not yet; the list itself still scrolls.
    _entryList->viewport()->setEnabled(!_busy);
    // Adding also waits for a running load, while the note and the learned text, which do not come
    // from that load, stay editable.
    _add->setEnabled(!_busy && !loading);
    _shared->setEnabled(!_busy);
    _undo->setEnabled(!_busy);
    // With nothing stored there is nothing to clear, so the button is off. After a failed load it
    // stays on even if the view looks empty, because the service may hold entries that could not
    // be shown.
    _clearButton->setEnabled(!_busy && !loading && !(nothing && !failed));
}

} // namespace halvo
