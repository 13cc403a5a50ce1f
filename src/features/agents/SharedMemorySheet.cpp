/*
 * Shows the knowledge shared by all agents as two lists, proposals waiting for a decision and
 * entries in force, and lets the user add, change, approve or remove them. _load fetches
 * everything into _items, _showItems splits that into _proposals and _active, and _showGroup hands
 * each group to its LazyRows, which asks for rows through _makeRow. User actions run through _edit
 * or _change and reload from the service when they succeed, so the lists are not patched locally.
 * _refresh derives what is visible and enabled from the connection, _busy and the state of
 * _status, so it has to run after each change to one of them.
 */
#include "features/agents/SharedMemorySheet.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/clients/MemoryClient.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/BottomSheet.h"
#include "design/CompactRow.h"
#include "design/FormRows.h"
#include "design/GlyphButton.h"
#include "design/IconView.h"
#include "design/FirstLoad.h"
#include "design/LazyRows.h"
#include "design/LoadingView.h"
#include "design/Icons.h"
#include "design/Perform.h"
#include "design/PromptDraftSheet.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "features/agents/KnowledgeRow.h"
#include "design/RowHeights.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

ThemedLabel *heading(const QString &key, QWidget *parent)
{
    auto *label = new ThemedLabel({}, currentTheme().text.titleMedium.withSize(14).withWeight(600), parent);
    label->setObjectName(key);
    label->setContentsMargins(0, 12, 0, 4);
    return label;
}

// The accessible name is bound and not set once, so it follows a change of language.
LazyRows *sharedList(const QString &key, Text name, QWidget *parent)
{
    auto *list = new LazyRows(parent);
    list->setObjectName(key);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bindText(list, std::move(name), TextSlot::accessibleName);
    return list;
}

} // namespace

// All child widgets must exist before _showItems runs at the end, because it ends in _refresh,
// which uses them without a null check. The exception is _close, which stays null when the view is
// embedded.
SharedMemorySheet::SharedMemorySheet(bool embedded, const AppContext &app, QWidget *parent)
    : QWidget(parent), _embedded(embedded), _app(app)
{
    setObjectName(QStringLiteral("shared-memory"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!embedded) {
        auto *titleRow = new QHBoxLayout;
        auto *title = new ThemedLabel({}, currentTheme().text.titleLarge, this);
        title->setObjectName(QStringLiteral("shared-memory-title"));
        bindText(title, Text("Shared knowledge", "Gemeinsames Wissen"));
        titleRow->addWidget(title, 1, Qt::AlignVCenter);
        _close = GlyphButton::make(this, QString::fromLatin1(icons::close), QStringLiteral("close-shared-memory"),
                                   Text("Close", "Schließen"));
        connect(_close, &QAbstractButton::clicked, this, &SharedMemorySheet::closeRequested);
        titleRow->addWidget(_close);
        column->addLayout(titleRow);
        column->addSpacing(8);
    }

    _offline = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    _offline->setObjectName(QStringLiteral("shared-offline"));
    bindText(_offline, Text("Shared knowledge needs a server connection.",
                            "Für das gemeinsame Wissen ist eine Serververbindung erforderlich."));
    column->addWidget(_offline);
    _status = LoadingView::bar(Text("Reload shared knowledge", "Gemeinsames Wissen erneut laden"),
                               QStringLiteral("shared"), this);
    // A retry takes the same path as the first load, and gets a new ticket that makes an older
    // load still under way stale.
    connect(_status, &LoadingView::retryRequested, this, [this] { startDetached(_load(), "loading shared knowledge"); });
    column->addWidget(_status);

    _proposalsHeading = heading(QStringLiteral("shared-proposals-heading"), this);
    column->addWidget(_proposalsHeading);
    // Each group shows whole in the column around it while it is of usual
    // length; a very long one scrolls by itself and makes only what is seen.
    _proposalList = sharedList(QStringLiteral("shared-proposals"), Text("Waiting for you", "Wartet auf dich"), this);
    column->addWidget(_proposalList);
    _activeHeading = heading(QStringLiteral("shared-active-heading"), this);
    bindText(_activeHeading, Text("Applies to all", "Gilt für alle"));
    column->addWidget(_activeHeading);
    _empty = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    _empty->setObjectName(QStringLiteral("shared-empty"));
    _empty->setContentsMargins(0, 8, 0, 8);
    bindText(_empty, Text("Nothing shared saved yet.", "Noch nichts Gemeinsames gespeichert."));
    column->addWidget(_empty);
    _activeList = sharedList(QStringLiteral("shared-active"), Text("Applies to all", "Gilt für alle"), this);
    column->addWidget(_activeList);
    // No entry means a new one: _edit then calls add on the client and not update.
    _add = makeActionRow(QStringLiteral("shared-add"), QString::fromLatin1(icons::add),
                         Text("Remember for all", "Für alle merken"),
                         [this] { startDetached(_edit(std::nullopt), "adding shared knowledge"); });
    _add->setParent(this);
    column->addWidget(_add);

    // Runs on the still empty _items: it gives both lists their row callbacks, hides the empty
    // groups and sets the first enabled state before anything is loaded.
    _showItems();
    // Another language: other origin lines, which may wrap otherwise.
    onLanguageChange(this, [this] {
        // The groups themselves hold no translated text, so handing them over again is enough to
        // have the heights estimated and the rows laid out anew.
        _showGroup(_proposalList, _proposals);
        _showGroup(_activeList, _active);
    });
    loadWhenFirstShown(this, [this] { return _load(); }, "loading shared knowledge");
}

bool SharedMemorySheet::isLoading() const
{
    return _status->state() == LoadingView::State::loading;
}

bool SharedMemorySheet::hasFailed() const
{
    return _status->state() == LoadingView::State::failed;
}

// Built anew for each call, so it reflects the workspace and service at that moment. An action
// takes one reader at its start and keeps it to its end.
ServiceReader SharedMemorySheet::_reader() const
{
    return ServiceReader(_app.workspace, _app.service);
}

bool SharedMemorySheet::_connected() const
{
    return _reader().signedIn();
}

// Fetches the entries and replaces _items. When the load fails or its answer is dropped, the
// entries shown before stay in place.
QCoro::Task<void> SharedMemorySheet::_load()
{
    const ServiceReader reader = _reader();
    // Without a sign-in no request is made. The status still has to leave its loading state, or
    // isLoading would stay true and the rows locked; _refresh then shows the offline line.
    if (!reader.signedIn()) {
        _status->showContent();
        _refresh();
        co_return;
    }
    // The ticket is taken before the first suspension, so of two overlapping loads just the later
    // one gets to write its result. _refresh follows because startLoad changed the state it reads.
    const NewestLoad::Ticket ticket = _status->startLoad();
    _refresh();
    // The action captures by value and cannot write to plain captured locals. Through shared
    // pointers it can hand back the parsed entries and the reason for a missing answer.
    auto loaded = std::make_shared<std::optional<QList<SharedEntry>>>();
    auto dropped = std::make_shared<bool>(false);
    UserAction action = [reader, loaded, dropped]() -> QCoro::Task<void> {
        const std::optional<QJsonObject> answer = co_await SharedMemoryClient(reader).list();
        if (!answer) {
            *dropped = true;   // the account changed meanwhile
            throw ActionCancelled();
        }
        *loaded = readSharedEntries(answer->value(QStringLiteral("memories")));
        if (!*loaded)
            throw AgentRuntimeException();
    };
    const bool ok = co_await perform(this, std::move(action));
    // This check must stand before any use of a member, since the widget may have been destroyed
    // while the request ran.
    if (!ticket.current())   // a newer load, or the view is gone
        co_return;
    if (ok) {
        // The first star follows the shared pointer, the second opens the optional. It holds a
        // list here because the action throws when parsing gives none.
        _items = **loaded;
        _showItems();
    }
    // A dropped answer is no failure to report, so the retry state is not shown for it and the
    // view returns to what it had.
    if (ok || *dropped)
        _status->showContent();
    else
        _status->showFailure();
    _refresh();
}

// Opens the text editor for a new entry (no value) or an existing one, and saves from within the
// editor's accept callback. The entry is taken by value because the row it came from can be
// rebuilt while the editor is open.
QCoro::Task<void> SharedMemorySheet::_edit(std::optional<SharedEntry> entry)
{
    QPointer<SharedMemorySheet> self(this);
    const ServiceReader reader = _reader();
    PromptDraftOptions options;
    options.title = entry ? tx("Change shared knowledge", "Gemeinsames Wissen ändern")
                          : tx("Remember for all agents", "Für alle Agenten merken");
    options.description = tx("All your agents know this. Write a concrete piece of information.",
                             "Das wissen alle deine Agenten. Schreibe eine konkrete Information.");
    options.acceptLabel = tx("Save", "Speichern");
    const std::optional<QString> id = entry ? std::optional<QString>(entry->id) : std::nullopt;
    // Runs while the editor is still open, possibly after this view has gone, so it holds a
    // guarded pointer and copies of the reader and the id. The result tells the editor whether the
    // text was saved: false keeps it open with what the user typed.
    options.onAccept = [self, reader, id](QString text) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        UserAction save = [reader, id, text]() -> QCoro::Task<void> {
            std::optional<QJsonObject> answer;
            if (id)
                answer = co_await SharedMemoryClient(reader).update(*id, text);
            else
                answer = co_await SharedMemoryClient(reader).add(text);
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
    // Both can be missing after the wait: the view may have been closed under the editor, and
    // without a saved text there is nothing new to load.
    if (self && saved)
        co_await _load();
}

// Runs one approve or remove request with the view locked, then reloads. On failure the rows stay
// as they were and become usable again.
QCoro::Task<void> SharedMemorySheet::_change(std::function<QCoro::Task<void>(ServiceReader)> action,
                                             std::optional<QString> success)
{
    QPointer<SharedMemorySheet> self(this);
    // Set before the first suspension, so a second click cannot start another change while this
    // one runs. _refresh turns it into disabled rows and a disabled close button.
    _busy = true;
    _refresh();
    // The reader is fetched when the closure is built, so the request goes out for the account
    // that was current at the click.
    UserAction run = [reader = _reader(), action = std::move(action)]() -> QCoro::Task<void> {
        co_await action(reader);
    };
    const bool ok = co_await perform(this, std::move(run), std::move(success));
    if (!self)
        co_return;
    // Cleared before the reload, not after it: from there on the loading state of _status keeps
    // the rows locked, while the close button becomes usable again.
    _busy = false;
    _refresh();
    if (ok)
        co_await _load();
}

void SharedMemorySheet::_approve(const QString &id)
{
    // The id is copied, since the request can outlive both the reference passed in and the row
    // button that supplied it.
    auto action = [id](ServiceReader reader) -> QCoro::Task<void> {
        // An answer that tests false ends the action as cancelled, like the dropped answer in
        // _load, so the success text is not given for something unconfirmed.
        if (!co_await SharedMemoryClient(reader).activate(id))
            throw ActionCancelled();
    };
    startDetached(_change(std::move(action), tx("Applied. All agents know this now.",
                                                "Übernommen. Alle Agenten kennen das jetzt.")),
                  "applying shared knowledge");
}

// Serves both declining a proposal and forgetting an active entry; the service call is the same.
// No success text is passed, the row's disappearance after the reload shows the result.
void SharedMemorySheet::_remove(const QString &id)
{
    auto action = [id](ServiceReader reader) -> QCoro::Task<void> {
        if (!co_await SharedMemoryClient(reader).remove(id))
            throw ActionCancelled();
    };
    startDetached(_change(std::move(action), std::nullopt), "removing shared knowledge");
}

// Rebuilds both groups from _items, keeping the service's order within each. The lists' callbacks
// refer to these two members, so _showGroup must follow at once, before a list asks for a row the
// new group no longer has.
void SharedMemorySheet::_showItems()
{
    _proposals = {};
    _active = {};
    for (const SharedEntry &entry : std::as_const(_items)) {
        Group &group = entry.proposed ? _proposals : _active;
        group.entries << entry;
        // Measured on the cut text, the same one _makeRow displays. Measuring the whole text would
        // reserve too much height for a long entry.
        group.texts << TextExtent::of(shownCut(entry.content, rowTextLimit));
        // The origin line: a few words and the author's name.
        group.notes << TextExtent{entry.proposed ? qMin(entry.authorName.size(), rowTextLimit) + 24 : 0, 0};
    }
    _showGroup(_proposalList, _proposals);
    _showGroup(_activeList, _active);
    const int proposals = int(_proposals.entries.size());
    // The count is captured by value, so the heading can be rebuilt in another language without
    // reading the group: 3 proposals give "Waiting for you (3)".
    bindText(_proposalsHeading, Text([proposals] {
                 return tx("Waiting for you (", "Wartet auf dich (") + QString::number(proposals) + QLatin1Char(')');
             }));
    _proposalsHeading->setVisible(proposals > 0);
    // Depends on the proposals, not on the active entries: a heading is needed just to tell two
    // groups apart. With proposals but no active entries it stands above the "nothing saved" line.
    _activeHeading->setVisible(proposals > 0);
    _refresh();
}

// The callbacks keep a reference to the group, so it must outlive the list's use of it. Both
// callers pass a member of this class; a local group would leave the reference dangling.
void SharedMemorySheet::_showGroup(LazyRows *list, const Group &group)
{
    list->setRows(
        int(group.entries.size()),
        [&group](int row, int width) {
            // Must match the buttons _makeRow adds, apply and decline for a proposal, forget for
            // an active entry, because they take width from the text. The divider counts from the
            // second row on, as it does there.
            const int buttons = group.entries.at(row).proposed ? 2 : 1;
            return (row > 0 ? currentTheme().components.dividerThickness : 0)
                   + knowledgeRowHeight(group.texts.at(row), width, buttons, group.notes.at(row));
        },
        [this, &group](int row, QWidget *parent) { return _makeRow(group, row, parent); }, LazyRows::From::kept);
    list->setVisible(!group.entries.isEmpty());
    // Comes after setRows because the list's height is fitted to the rows it now holds.
    fitToRows(list, knowledgeListCap);
}

QWidget *SharedMemorySheet::_makeRow(const Group &group, int index, QWidget *parent)
{
    if (index < 0 || index >= group.entries.size())
        return nullptr;
    // A copy and not a reference: the click handlers and bound texts below live as long as the
    // row, while _showItems replaces the group's contents on each load.
    const SharedEntry entry = group.entries.at(index);
    // What the row shows is cut to what a row can hold; the editor gets the whole text.
    SharedEntry shown = entry;
    shown.content = shownCut(entry.content, rowTextLimit);
    shown.authorName = shownCut(entry.authorName, rowTextLimit);
    auto *widget = new QWidget(parent);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (index > 0)
        column->addWidget(new Divider(40, widget));
    // The prefix depends on the state, so a proposal's row gets another object name once the entry
    // has been approved.
    const QString key = (entry.proposed ? QStringLiteral("shared-proposal-") : QStringLiteral("shared-memory-"))
                        + entry.id;
    // The order matters: a proposal gets the lightbulb whoever wrote it. Among active entries an
    // empty author name gives the person icon, and a named author gives the other one.
    const QString icon = entry.proposed               ? QStringLiteral("lightbulb")
                         : entry.authorName.isEmpty() ? QStringLiteral("person")
                                                      : QStringLiteral("smart_toy");
    auto *row = new KnowledgeRow(key, icon, Text([shown] { return sharedOrigin(shown); }), shown.content, widget);
    connect(row, &QAbstractButton::clicked, this,
            [this, entry] { startDetached(_edit(entry), "changing shared knowledge"); });
    if (entry.proposed) {
        row->setNote(Text([shown] { return sharedOrigin(shown); }));
        connect(row->addButton(QString::fromLatin1(icons::check), QStringLiteral("apply"), Text("Apply", "Übernehmen")),
                &QAbstractButton::clicked, this, [this, id = entry.id] { _approve(id); });
        connect(row->addButton(QString::fromLatin1(icons::close), QStringLiteral("decline"),
                               Text("Decline", "Ablehnen")),
                &QAbstractButton::clicked, this, [this, id = entry.id] { _remove(id); });
    } else {
        connect(row->addButton(QString::fromLatin1(icons::close), QStringLiteral("forget"), Text("Forget", "Vergessen")),
                &QAbstractButton::clicked, this, [this, id = entry.id] { _remove(id); });
    }
    column->addWidget(row);
    return widget;
}

// Safe to call repeatedly, as it computes everything from the current state and keeps nothing
// itself. Offline the status bar gives way to the offline line, and adding is blocked even when
// nothing is running.
void SharedMemorySheet::_refresh()
{
    const bool connected = _connected();
    const LoadingView::State state = _status->state();
    const bool locked = _busy || state == LoadingView::State::loading;
    _offline->setVisible(!connected);
    _status->setVisible(connected);
    // Proposals do not count as saved knowledge, so this line can appear below a filled proposal
    // list. During a load or after a failure it stays hidden, since nothing is then known about
    // the entries.
    _empty->setVisible(connected && state == LoadingView::State::content && _active.entries.isEmpty());
    // The rows, made or not yet; the lists themselves still scroll.
    _proposalList->viewport()->setEnabled(!locked);
    _activeList->viewport()->setEnabled(!locked);
    _add->setEnabled(!locked && connected);
    if (_close)
        _close->setEnabled(!_busy);
}

QCoro::Task<void> showSharedMemorySheet(QWidget *context, AppContext app)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 12, 16);
    auto *view = new SharedMemorySheet(false, app, content);
    column->addWidget(view);
    BottomSheet *sheet = BottomSheet::open(context, content, QStringLiteral("shared-memory-sheet"));
    // The close button does not close anything itself. Its signal finishes the sheet, which
    // completes the result awaited below and so ends this coroutine.
    QObject::connect(view, &SharedMemorySheet::closeRequested, sheet, [sheet] { sheet->finish(); });
    co_await sheet->result();
}

} // namespace halvo
