#pragma once
#include "design/ScrollColumn.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

namespace halvo {

class AgentKnowledge;

// One agent's knowledge with its title, scrolling: the chat's side panel, its
// memory sheet and the agent's knowledge page all show this view. Its height
// hint is the whole column's, so that a sheet grows to fit it before it
// scrolls.
class AgentMemoryPanel : public ScrollColumn {
    Q_OBJECT
public:
    AgentMemoryPanel(const QString &agentId, const AppContext &app, QWidget *parent = nullptr);

    AgentKnowledge *knowledge() const { return _knowledge; }
    QSize sizeHint() const override;

    // The builder registered as panels::memory.
    static QWidget *build(const PanelArguments &arguments, const AppContext &app);

private:
    AgentKnowledge *_knowledge;
};

} // namespace halvo
