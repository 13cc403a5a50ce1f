#pragma once
#include "domain/Agent.h"
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QList>
#include <QWidget>

#include <optional>

namespace halvo {

class LazyRows;
class ThemedLabel;
struct WorkspaceChange;

// One agent that uses memory, as a chip that leads to its chat.
class KnowledgeAssignee : public QAbstractButton {
    Q_OBJECT
public:
    KnowledgeAssignee(const QString &agentId, QWidget *parent = nullptr);
    void showAgent(const Agent &agent);
    // What a chip shows of a name of any length (it is cut further to the
    // chip's width when it is drawn).
    static QString shownName(const QString &name);
    // The width of the name's label, in the metrics of nameFont().
    static int nameWidth(const QFontMetricsF &metrics, const QString &name);
    static QFont nameFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    // Where the name goes: right of the avatar, within the chip's margins.
    QRect nameArea() const;

    // The avatar is painted by the chip itself: a scroll step builds many
    // chips, and a widget of its own made each of them several times dearer.
    AvatarKind _kind = AvatarKind::emma;
    std::optional<AvatarDesign> _design;
    ThemedLabel *_name;
};

// "/knowledge": which agents use what they remember, and the knowledge that
// all of them share.
class KnowledgeScreen : public QWidget {
    Q_OBJECT
public:
    KnowledgeScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

private:
    void _onChange(const WorkspaceChange &change);
    void _showAgents();
    QWidget *_makeChip(int index, QWidget *parent);
    int _chipWidth(int index);

    AppContext _app;
    ThemedLabel *_availableLabel;
    // The agents that use stored knowledge, as chips wrapped like words,
    // made as they come into view.
    LazyRows *_chips;
    QList<Agent> _agents;
    int _chipFrame = -1; // a chip's width without its name's
    int _chipHeight = 0;
    std::optional<QFontMetricsF> _nameMetrics;
    qreal _averageCharWidth = 0; // of the name's font, asked once: the font engine answers slowly
    ThemedLabel *_none;
};

} // namespace halvo
