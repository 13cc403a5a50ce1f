#pragma once
#include "domain/Agent.h"
#include "navigation/AppContext.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace halvo {

// The names under which the agent's views for the chat register.
namespace panels {
inline constexpr char settings[] = "settings";
inline constexpr char memory[] = "memory";
inline constexpr char workspace[] = "workspace";
inline constexpr char tasks[] = "tasks";
} // namespace panels

// What the chat hands an agent's view.
struct PanelArguments {
    QString agentId;
    // The tab to open on, and one tool to highlight there.
    std::optional<QString> tab;
    QString tool;
    // Every other agent of the workspace, in workspace order.
    QList<Agent> otherAgents;
};

// Builds one agent view; the chat owns the widget from then on and shows it in
// its desktop side panel, in a sheet or on a page of its own.
using PanelViewBuilder = std::function<QWidget *(const PanelArguments &arguments, const AppContext &app)>;

// The agent's views by name, registered beside the screens (Screens::addPanel),
// so that each comes from its own feature folder and the chat includes none.
class PanelViews {
public:
    PanelViews &add(const QString &name, PanelViewBuilder builder);
    // The view, or null when none is registered under the name (or its builder made none).
    QWidget *build(const QString &name, const PanelArguments &arguments, const AppContext &app) const;

private:
    QHash<QString, PanelViewBuilder> _builders;
};

} // namespace halvo
