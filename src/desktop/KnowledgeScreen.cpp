#include "desktop/KnowledgeScreen.h"

#include "application/WorkspaceController.h"
#include "application/rules/KnowledgeData.h"
#include "design/AgentAvatar.h"
#include "design/LazyRows.h"
#include "design/PageFrame.h"
#include "design/RowHeights.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "domain/WorkspaceChange.h"
#include "features/agents/SharedMemorySheet.h"
#include "l10n/Language.h"
#include "l10n/TextCut.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace halvo {

namespace {

constexpr int chipGap = 8;
// The lines of chips shown before they scroll.
constexpr int chipLines = 6;
// The most of a name a chip is given; the label cuts it to the chip's width.
constexpr qsizetype chipNameLimit = 300;
// How many chips are measured exactly, far more than a usual team.
constexpr int measuredChips = 300;

// The avatar at the chip's start and the gap after it, and the chip's margins.
constexpr int avatarSize = 24;
constexpr int avatarGap = 8;
constexpr QMargins chipMargins(6, 4, 12, 4);

// Where the chip's avatar is drawn: at the top left of its margins.
QRect avatarBox()
{
    return {chipMargins.left(), chipMargins.top(), avatarSize, avatarSize};
}

// A chip around a name of that size: its margins, the avatar and the gap after it.
QSize chipAround(QSize name)
{
    return {chipMargins.left() + avatarSize + avatarGap + name.width() + chipMargins.right(),
            chipMargins.top() + qMax(avatarSize, name.height()) + chipMargins.bottom()};
}

TextStyle nameStyle()
{
    return currentTheme().text.bodyMedium.withWeight(600);
}

} // namespace

// --- Assignee chip ---------------------------------------------------------------

KnowledgeAssignee::KnowledgeAssignee(const QString &agentId, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("knowledge-agent-") + agentId);
    setCursor(Qt::PointingHandCursor);
    _name = new ThemedLabel({}, nameStyle(), this);
    _name->setSingleLine(true);
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this, agentId] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(locations::chat(agentId));
    });
}

void KnowledgeAssignee::showAgent(const Agent &agent)
{
    if (_kind != agent.avatar() || _design != agent.avatarDesign()) {
        _kind = agent.avatar();
        _design = agent.avatarDesign();
        update(avatarBox());
    }
    const QString name = shownName(agent.name());
    if (name != _name->text()) {
        _name->setText(name);
        updateGeometry();
    }
    setAccessibleName(name);
    bindText(this, Text([name] { return knowledgeTitle(name); }), TextSlot::toolTip);
}

QString KnowledgeAssignee::shownName(const QString &name)
{
    // More than the widest line of chips shows, even of the narrowest letters.
    return shownCut(name, chipNameLimit);
}

int KnowledgeAssignee::nameWidth(const QFontMetricsF &metrics, const QString &name)
{
    // As the label measures its one line.
    return int(std::ceil(metrics.horizontalAdvance(shownName(name)))) + 1;
}

QFont KnowledgeAssignee::nameFont()
{
    return nameStyle().font();
}

QSize KnowledgeAssignee::sizeHint() const
{
    return chipAround(_name->sizeHint());
}

QSize KnowledgeAssignee::minimumSizeHint() const
{
    return chipAround(_name->minimumSizeHint());
}

QRect KnowledgeAssignee::nameArea() const
{
    const QRect inner = rect().marginsRemoved(chipMargins);
    return inner.adjusted(avatarSize + avatarGap, 0, 0, 0);
}

void KnowledgeAssignee::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    _name->setGeometry(nameArea());
}

bool KnowledgeAssignee::event(QEvent *event)
{
    // The name asks for another size (a new font or theme): so does the chip.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QAbstractButton::event(event);
}

void KnowledgeAssignee::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(themeColor(ColorRole::outlineVariant), 1));
    QColor fill = themeColor(ColorRole::surfaceContainerLow);
    if (underMouse() || isDown())
        fill = themeColor(ColorRole::surfaceContainerHigh);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ColorRole::primary), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    const QRect avatar = avatarBox();
    painter.translate(avatar.topLeft());
    painter.setClipRect(QRect(QPoint(), avatar.size()));
    painter.setRenderHints(QPainter::TextAntialiasing);
    AgentAvatar::paint(painter, _kind, avatarSize, true, _design, devicePixelRatioF());
}

// --- Page ------------------------------------------------------------------------

KnowledgeScreen::KnowledgeScreen(const RouteMatch &, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("knowledge-screen"));
    PageOptions options;
    options.top = PageTop::heading;
    options.keys = QStringLiteral("knowledge");   // "knowledge-heading"
    options.maximumWidth = 760;
    options.margins = {24, 0, 24, 32};
    options.alignment = Qt::AlignLeft;
    PageFrame *page = PageFrame::fill(this, Text("Knowledge", "Wissen"), options);
    ScrollColumn *scroll = page->scroll();
    scroll->setObjectName(QStringLiteral("knowledge-scroll"));
    QWidget *columnWidget = scroll->columnWidget();
    QVBoxLayout *column = scroll->column();

    _availableLabel = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant),
                                      columnWidget);
    _availableLabel->setObjectName(QStringLiteral("knowledge-available"));
    bindText(_availableLabel, Text("Available for", "Verfügbar für"));
    column->addWidget(_availableLabel);
    column->addSpacing(6);
    _chips = new LazyRows(columnWidget);
    _chips->setObjectName(QStringLiteral("knowledge-agents"));
    _chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chips->setSpacing(chipGap);
    bindText(_chips, Text("Available for", "Verfügbar für"), TextSlot::accessibleName);
    _chips->setKeys(
        [this](int index) { return index >= 0 && index < _agents.size() ? _agents.at(index).id() : QString(); });
    column->addWidget(_chips);
    _none = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), columnWidget);
    _none->setObjectName(QStringLiteral("knowledge-no-agents"));
    column->addWidget(_none);
    column->addSpacing(24);
    column->addWidget(new SharedMemorySheet(true, app, columnWidget));
    column->addStretch(1);

    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, &KnowledgeScreen::_onChange);
    _showAgents();
}

void KnowledgeScreen::_onChange(const WorkspaceChange &change)
{
    if (change.everything || change.agents)
        _showAgents();
}

void KnowledgeScreen::_showAgents()
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const QList<Agent> agents = workspace ? workspace->agents() : QList<Agent>();
    // Chips follow the agents: kept by id, made for new ones as they come
    // into view, dropped for the others, and laid out again in workspace order.
    _agents.clear();
    _agents.reserve(agents.size());
    for (const Agent &agent : agents)
        if (agent.memoryEnabled())
            _agents << agent;
    _nameMetrics.emplace(KnowledgeAssignee::nameFont());
    _averageCharWidth = _nameMetrics->averageCharWidth();
    if (_chipFrame < 0 && !_agents.isEmpty()) {
        KnowledgeAssignee sample(_agents.first().id());
        sample.showAgent(_agents.first());
        _chipFrame = sample.sizeHint().width() - KnowledgeAssignee::nameWidth(*_nameMetrics, _agents.first().name());
        _chipHeight = sample.sizeHint().height();
    }
    _chips->setFlow(
        int(_agents.size()), qMax(1, _chipHeight), [this](int index) { return _chipWidth(index); }, chipGap,
        [this](int index, QWidget *parent) { return _makeChip(index, parent); }, LazyRows::From::kept);
    // The chips in view show their agents' new names and avatars.
    QHash<QString, KnowledgeAssignee *> chips;
    for (KnowledgeAssignee *chip : _chips->findChildren<KnowledgeAssignee *>())
        chips.insert(chip->property("agentId").toString(), chip);
    for (qsizetype index = 0; !chips.isEmpty() && index < _agents.size(); ++index)
        if (KnowledgeAssignee *chip = chips.take(_agents.at(index).id()))
            chip->showAgent(_agents.at(index));
    // Many agents scroll in an area of a few lines of their own.
    fitToRows(_chips, chipLines * _chipHeight + (chipLines - 1) * chipGap);
    const bool any = !_agents.isEmpty();
    _availableLabel->setVisible(any);
    _chips->setVisible(any);
    _none->setVisible(!any);
    bindText(_none, agents.isEmpty() ? Text("You don't have any agents yet.", "Du hast noch keine Agenten.")
                                     : Text("No agent is using stored knowledge right now.",
                                            "Kein Agent nutzt gerade gespeichertes Wissen."));
}

QWidget *KnowledgeScreen::_makeChip(int index, QWidget *parent)
{
    if (index < 0 || index >= _agents.size())
        return nullptr;
    const Agent &agent = _agents.at(index);
    auto *chip = new KnowledgeAssignee(agent.id(), parent);
    chip->setProperty("agentId", agent.id());
    chip->showAgent(agent);
    return chip;
}

int KnowledgeScreen::_chipWidth(int index)
{
    // The first agents' chips are measured as their labels draw; thousands
    // more are estimated from their names' lengths, as shaping every name
    // would cost the page its first frame.
    if (index < 0 || index >= _agents.size())
        return _chipFrame;
    const QString &name = _agents.at(index).name();
    if (index < measuredChips)
        return _chipFrame + KnowledgeAssignee::nameWidth(*_nameMetrics, name);
    return _chipFrame + int(std::ceil(qMin(name.size(), chipNameLimit) * _averageCharWidth)) + 1;
}

} // namespace halvo
