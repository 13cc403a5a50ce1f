#pragma once
#include "application/rules/KnowledgeData.h"
#include "design/RowHeights.h"
#include "domain/Agent.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QList>
#include <QVector>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace halvo {

class CompactRow;
class KnowledgeRow;
class LazyRows;
class LoadingView;
class ServiceReader;
class SwitchRow;
class ThemedLabel;
struct WorkspaceChange;

// Everything one agent knows about the user: whether it uses memory at all,
// the user's note, what it learned from conversations, the entries the
// service keeps for it, its journal and its last nightly tidy-up, the way to
// the knowledge all agents share, and clearing all of it. One column without
// a frame or scrolling of its own: the side panel, the sheet and the page
// around it scroll.
//
// The note and the learned text are fields of the agent record; the entries,
// the journal and the nights live on the service and are held only while the
// view is there.
class AgentKnowledge : public QWidget {
    Q_OBJECT
public:
    AgentKnowledge(QString agentId, bool showTitle, const AppContext &app, QWidget *parent = nullptr);

    bool isLoading() const;
    bool isBusy() const { return _busy; }
    bool hasFailed() const;
    const QList<MemoryEntry> &entries() const { return _entries; }

private:
    enum class Field { note, learned };

    std::optional<Agent> _agent() const;
    ServiceReader _reader() const;
    bool _connected() const;
    bool _nothingStored() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _setMemoryEnabled(bool on);
    QCoro::Task<void> _editField(Field field);
    QCoro::Task<bool> _saveField(Field field, QString text);
    QCoro::Task<void> _forgetField(Field field);
    QCoro::Task<void> _editEntry(std::optional<MemoryEntry> entry);
    QCoro::Task<void> _deleteEntry(QString id);
    QCoro::Task<void> _clear();
    QCoro::Task<void> _undoNight();

    void _onChange(const WorkspaceChange &change);
    void _showAgent();
    void _showEntries();
    void _showJournal();
    void _refresh();
    QWidget *_makeEntryRow(int index, QWidget *parent);
    QWidget *_makeJournalRow(int index, QWidget *parent);

    QString _agentId;
    AppContext _app;
    QList<MemoryEntry> _entries;
    QList<JournalEntry> _journal;
    // The extents of the texts the rows show, counted once per list.
    QVector<TextExtent> _entryExtents;
    QVector<TextExtent> _journalExtents;
    std::optional<Night> _lastNight;
    bool _busy = false;
    // Counts the entry changes made here (a forget, a clear): a load that set
    // out before the latest of them may bring back what it removed.
    int _entryChanges = 0;

    ThemedLabel *_missing;
    QWidget *_body;
    ThemedLabel *_title;
    SwitchRow *_memorySwitch;
    // Loading (from creation on), a failed load, or neither.
    LoadingView *_status;
    ThemedLabel *_empty;
    QWidget *_noteBlock;
    KnowledgeRow *_note;
    QWidget *_learnedBlock;
    KnowledgeRow *_learned;
    LazyRows *_entryList;
    CompactRow *_add;
    CompactRow *_shared;
    QWidget *_journalBlock;
    LazyRows *_journalList;
    QWidget *_nightRow;
    ThemedLabel *_nightText;
    QPushButton *_undo;
    QPushButton *_clearButton;
};

} // namespace halvo
