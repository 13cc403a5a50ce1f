/*
 * Builds the page from a PageFrame with an empty title and an EmptyState body that shows the nova
 * robot, moving `hint` and `options` in.
 */
#include "design/AgentNotFound.h"

#include "design/EmptyState.h"

namespace halvo {

PageFrame *makeAgentNotFoundPage(Text hint, PageOptions options, QWidget *parent)
{
    auto *page = new PageFrame(Text(QString()), std::move(options), parent);
    auto *state = new EmptyState(Text("Agent not found", "Agent nicht gefunden"), std::move(hint), AvatarKind::nova);
    state->setObjectName(QStringLiteral("agent-not-found"));
    page->setBody(state);
    return page;
}

} // namespace halvo
