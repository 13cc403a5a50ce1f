#pragma once
#include "application/rules/OverviewRules.h"
#include "design/LazyRows.h"
#include "design/NewestLoad.h"
#include "domain/Workspace.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace halvo {

class ThemedLabel;
struct RouteMatch;
struct WorkspaceChange;

// The cards of the overview, flowing left to right in as many columns as the
// width holds (see overviewColumns), 18 pixels apart. A team of any size
// costs a screenful of cards: each row of them is made as it comes into
// view; a usual team shows whole in the page's column.
class OverviewGrid : public LazyRows {
    Q_OBJECT
public:
    explicit OverviewGrid(QWidget *parent = nullptr);
    // `count` cards, each `height` high, made by `card`; the earlier ones go.
    void setCards(int count, int height, Factory card);
    // How many cards there are, made or not.
    int cardCount() const { return cellCount(); }
    // The cards made now, first to last.
    QList<QWidget *> cards() const;
};

// The team's home page: a greeting, three counters, and a card per agent with
// its open tasks and next scheduled run, with a filter and a search once there
// are six agents or more. In the light theme a picture of a study lies faded
// behind the top right corner.
class OverviewScreen : public QWidget {
    Q_OBJECT
public:
    OverviewScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    explicit OverviewScreen(const AppContext &app, QWidget *parent = nullptr);

    OverviewGrid *grid() const { return _grid; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _build();
    void _show();
    void _showCards();
    void _onChange(const WorkspaceChange &change);
    void _setFilter(OverviewFilter filter);
    void _applyWidth();
    QWidget *_card(const Agent &agent, const std::optional<Workspace> &workspace);
    Text _nextRunText(const QString &agentId) const;
    void _showNextRun(const QString &agentId);
    QCoro::Task<void> _loadRuns();

    AppContext _app;
    OverviewFilter _filter = OverviewFilter::all;
    QString _search;
    QHash<QString, std::optional<QDateTime>> _nextRuns;
    QList<Agent> _cardAgents; // the agents the cards show, filter and search applied
    std::optional<QString> _loadKey;
    NewestLoad _runsLoad;
    bool _shown = false;

    QScrollArea *_scroll = nullptr;
    QWidget *_column = nullptr;
    QVBoxLayout *_layout = nullptr;
    ThemedLabel *_greeting = nullptr;
    ThemedLabel *_title = nullptr;
    ThemedLabel *_activeCount = nullptr;
    ThemedLabel *_runningCount = nullptr;
    ThemedLabel *_doneCount = nullptr;
    QWidget *_strip = nullptr;
    QList<QPushButton *> _chips;
    QLineEdit *_searchField = nullptr;
    OverviewGrid *_grid = nullptr;
    ThemedLabel *_noAgents = nullptr;
    QPixmap _picture;
};

} // namespace halvo
