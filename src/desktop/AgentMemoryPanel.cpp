#include "desktop/AgentMemoryPanel.h"

#include "features/agents/AgentKnowledge.h"

#include <QVBoxLayout>

namespace halvo {

AgentMemoryPanel::AgentMemoryPanel(const QString &agentId, bool showTitle, const AppContext &app, QWidget *parent)
    : ScrollColumn(760, parent, {20, 16, 20, 24})
{
    setObjectName(QStringLiteral("agent-memory-panel"));
    // The sheet's or the side panel's own ground shows behind the column
    // (QScrollArea::setWidget made the body fill with the window colour).
    widget()->setAutoFillBackground(false);
    _knowledge = new AgentKnowledge(agentId, showTitle, app, columnWidget());
    column()->addWidget(_knowledge);
    column()->addStretch(1);
}

QSize AgentMemoryPanel::sizeHint() const
{
    const QSize content = widget()->sizeHint();
    return {ScrollColumn::sizeHint().width(), content.height() + 2 * frameWidth()};
}

AgentMemoryPanel::AgentMemoryPanel(const PanelArguments &arguments, const AppContext &app, bool showTitle,
                                   QWidget *parent)
    : AgentMemoryPanel(arguments.agentId, showTitle, app, parent)
{
}

} // namespace halvo
