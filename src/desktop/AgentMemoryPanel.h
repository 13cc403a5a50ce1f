#pragma once
#include "design/PageFrame.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

namespace halvo {

class AgentKnowledge;

// One agent's knowledge, scrolling: the chat's side panel, its memory sheet
// and the agent's knowledge page all show this view, a page without a top of
// its own whose column lets the host's ground show. The page names the agent
// in its own title, so there the view goes without one. Its height hint is
// the whole column's, so that a sheet grows to fit it before it scrolls.
class AgentMemoryPanel : public PageFrame {
    Q_OBJECT
public:
    AgentMemoryPanel(const QString &agentId, bool showTitle, const AppContext &app, QWidget *parent = nullptr);
    // As an agent's view in the chat (panels::memory, panels::memoryPage).
    static constexpr bool withTitle = true;
    AgentMemoryPanel(const PanelArguments &arguments, const AppContext &app, bool showTitle, QWidget *parent = nullptr);

    AgentKnowledge *knowledge() const { return _knowledge; }
    QSize sizeHint() const override;

private:
    ScrollColumn *_area;
    AgentKnowledge *_knowledge;
};

} // namespace halvo
