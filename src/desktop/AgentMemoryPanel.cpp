#include "desktop/AgentMemoryPanel.h"

#include "design/ScrollColumn.h"
#include "features/agents/AgentKnowledge.h"

#include <QVBoxLayout>

namespace halvo {

namespace {

PageOptions memoryPage()
{
    PageOptions options;
    options.top = PageTop::none;
    options.maximumWidth = 760;
    options.margins = {20, 16, 20, 24};
    // The sheet's, the side panel's or the page's own ground shows around it.
    options.background = std::nullopt;
    return options;
}

} // namespace

AgentMemoryPanel::AgentMemoryPanel(const QString &agentId, bool showTitle, const AppContext &app, QWidget *parent)
    : PageFrame(Text(QString()), memoryPage(), parent)
{
    setObjectName(QStringLiteral("agent-memory-panel"));
    _area = scroll();
    // QScrollArea::setWidget made the column's body fill with the window colour.
    _area->widget()->setAutoFillBackground(false);
    _knowledge = new AgentKnowledge(agentId, showTitle, app, _area->columnWidget());
    column()->addWidget(_knowledge);
    column()->addStretch(1);
}

QSize AgentMemoryPanel::sizeHint() const
{
    // Measured from the content as it is now: the scroll area keeps the
    // measure of the frame's first layout, taken before the knowledge was in
    // it. The width is bounded the way a scroll area bounds its own.
    const int frame = 2 * _area->frameWidth();
    const QSize content = _area->widget()->sizeHint();
    return {qMin(content.width() + frame, 36 * _area->fontMetrics().height()), content.height() + frame};
}

AgentMemoryPanel::AgentMemoryPanel(const PanelArguments &arguments, const AppContext &app, bool showTitle,
                                   QWidget *parent)
    : AgentMemoryPanel(arguments.agentId, showTitle, app, parent)
{
}

} // namespace halvo
