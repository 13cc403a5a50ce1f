/*
 * Lets the user pick one agent from a bottom sheet and returns its id. choose() opens the sheet
 * and suspends; a click on a row emits chosen, which finishes the sheet with that id and resumes
 * the coroutine. Rows are built on demand from the widget's own copies of the agent list and the
 * working set. The fixed row height is shared by the list and the size hint, so both change
 * together.
 */
#include "features/avatars/AgentChoiceSheet.h"

#include "design/AgentAvatar.h"
#include "design/BottomSheet.h"
#include "design/LazyRows.h"
#include "design/RowHeights.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"
#include "l10n/TextCut.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The face's 44 pixels and the row's margins; a name and a role fit beside it.
constexpr int agentRowHeight = 60;

// One agent to choose: the whole row is the button.
class AgentRow : public QAbstractButton {
public:
    AgentRow(const Agent &agent, bool working, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("choose-agent-") + agent.id());
        // A name or role of any length from the service shows as far as a row holds.
        const QString name = shownCut(agent.name(), rowTextLimit);
        const QString role = shownCut(agent.role(), rowTextLimit);
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(14);
        auto *face = new AgentAvatar(agent.avatar(), 44, std::nullopt, true, agent.avatarDesign(), working, this);
        // The face and the labels let mouse events through, so that a press on them reaches the
        // button that is the whole row.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(face);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const TypeScale &type = currentTheme().text;
        auto *nameLabel = new ThemedLabel(name, type.titleMedium, this);
        nameLabel->setSingleLine(true);
        texts->addWidget(nameLabel);
        if (!role.isEmpty()) {
            auto *roleLabel = new ThemedLabel(role, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
            roleLabel->setSingleLine(true);
            texts->addWidget(roleLabel);
        }
        // Has to run after both labels are made, as findChildren only sees those that exist by
        // then.
        for (QWidget *label : findChildren<ThemedLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(texts, 1);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Paints just the state layer; the child widgets draw themselves above it. Pressed gives 12 %
    // of the text colour, hover or focus alone 6 %, and an idle row stays unpainted.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !isDown() && !hasFocus())
            return;
        QPainter painter(this);
        QColor layer = themeColor(ColorRole::onSurface);
        layer.setAlphaF(isDown() ? 0.12 : 0.06);
        painter.fillRect(rect(), layer);
    }
    // paintEvent reads underMouse(), so entering and leaving each need a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

} // namespace

AgentChoiceSheet::AgentChoiceSheet(const QList<Agent> &agents, const QSet<QString> &working, QWidget *parent)
    : QWidget(parent), _agents(agents), _working(working)
{
    setObjectName(QStringLiteral("agent-choice"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(8);
    const Text title("For which agent?", "Für welchen Agenten?");
    auto *heading = new ThemedLabel(QString(), currentTheme().text.headlineSmall, this);
    bindText(heading, title);
    heading->setContentsMargins(24, 0, 24, 0);
    column->addWidget(heading);
    // A service may send any number of agents: only the rows in view are made.
    _rows = new LazyRows(this);
    _rows->setObjectName(QStringLiteral("agent-choice-list"));
    bindText(_rows, title, TextSlot::accessibleName);
    _rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rows->setMargins({8, 0, 8, 0});
    // The factory is called with a row index whenever a row is needed, so it reads the members and
    // not the constructor's arguments.
    _rows->setRows(int(_agents.size()), agentRowHeight, [this](int row, QWidget *parent) -> QWidget * {
        if (row < 0 || row >= _agents.size())
            return nullptr;
        const Agent &agent = _agents.at(row);
        auto *widget = new AgentRow(agent, _working.contains(agent.id()), parent);
        // The click handler keeps its own copy of the id and so doesn't depend on the reference
        // into the list.
        const QString id = agent.id();
        connect(widget, &QAbstractButton::clicked, this, [this, id] { emit chosen(id); });
        return widget;
    });
    column->addWidget(_rows, 1);
}

QSize AgentChoiceSheet::sizeHint() const
{
    // At most 70 % of the window high; the rows scroll beyond that.
    QSize natural = layout()->sizeHint();
    // Swaps the list's own hint for the height of all rows: 10 agents count as 600 pixels,
    // whatever the list asks for.
    natural.rheight() += _rows->rowCount() * agentRowHeight - _rows->sizeHint().height();
    const QWidget *top = window();
    // In a window 800 pixels high the limit is 560. A widget that is its own window has nothing to
    // measure against and keeps its natural height.
    const int limit = top && top != this ? int(top->height() * 0.7) : natural.height();
    return {natural.width(), qMin(natural.height(), limit)};
}

QCoro::Task<std::optional<QString>> AgentChoiceSheet::choose(QWidget *context, QList<Agent> agents,
                                                             QSet<QString> working)
{
    auto *content = new AgentChoiceSheet(agents, working);
    BottomSheet *sheet = BottomSheet::open(context, content, QStringLiteral("agent-choice-sheet"));
    // The sheet is the connection's context, so the handler can't run once the sheet is gone.
    connect(content, &AgentChoiceSheet::chosen, sheet, [sheet](const QString &id) { sheet->finish(id); });
    const QVariant result = co_await sheet->result();
    // An invalid result means that the sheet ended without a choice, which the caller gets as
    // nullopt and not as an empty id.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace halvo
