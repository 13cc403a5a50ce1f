#pragma once
#include "application/rules/KnowledgeData.h"
#include "design/RowHeights.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace halvo {

class CompactRow;
class GlyphButton;
class LazyRows;
class LoadingView;
class ServiceReader;
class ThemedLabel;

// The knowledge that all of the user's agents share: what the user saved for
// all of them, what an agent suggested and the user took over, and the
// suggestions still waiting for a decision. It lives on the service alone and
// is loaded when the view is first shown. Embedded in the knowledge page it
// has no title row of its own; as a sheet it has a title and a close button.
class SharedMemorySheet : public QWidget {
    Q_OBJECT
public:
    SharedMemorySheet(bool embedded, const AppContext &app, QWidget *parent = nullptr);

    bool isLoading() const;
    bool isBusy() const { return _busy; }
    bool hasFailed() const;

signals:
    // The close button of the sheet was pressed.
    void closeRequested();

private:
    ServiceReader _reader() const;
    bool _connected() const;
    QCoro::Task<void> _load();
    QCoro::Task<void> _edit(std::optional<SharedEntry> entry);
    QCoro::Task<void> _change(std::function<QCoro::Task<void>(ServiceReader)> action, std::optional<QString> success);
    void _approve(const QString &id);
    void _remove(const QString &id);
    void _showItems();
    void _refresh();
    // One group of rows: its entries whole, and the extents of what the rows show.
    struct Group {
        QList<SharedEntry> entries;
        QVector<TextExtent> texts;
        QVector<TextExtent> notes;
    };
    void _showGroup(LazyRows *list, const Group &group);
    QWidget *_makeRow(const Group &group, int index, QWidget *parent);

    bool _embedded;
    AppContext _app;
    QList<SharedEntry> _items;
    bool _busy = false;

    GlyphButton *_close = nullptr;
    ThemedLabel *_offline;
    // Loading (from creation on), a failed load, or neither.
    LoadingView *_status;
    ThemedLabel *_proposalsHeading;
    LazyRows *_proposalList;
    ThemedLabel *_activeHeading;
    ThemedLabel *_empty;
    LazyRows *_activeList;
    CompactRow *_add;
    Group _proposals;
    Group _active;
};

// Opens the shared knowledge as a sheet over the window of `context`;
// completes when the sheet has closed.
QCoro::Task<void> showSharedMemorySheet(QWidget *context, AppContext app);

} // namespace halvo
