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
// Each builder gives the view alone; whoever shows it adds the frame (the
// chat's side panel, a sheet, or a pushed page with its title and back control).
namespace panels {
inline constexpr char settings[] = "settings"; // the agent's settings panel with its tabs
inline constexpr char memory[] = "memory"; // what the agent knows, under its own title (panel and sheet)
inline constexpr char memoryPage[] = "memoryPage"; // what the agent knows, as the body of a page that names the agent
inline constexpr char workspace[] = "workspace"; // the agent's files and executions
inline constexpr char abilities[] = "abilities"; // the agent's tool permissions (arguments.tool highlighted)
inline constexpr char google[] = "google"; // the agent's Google connection
inline constexpr char mailbox[] = "mailbox"; // the mailbox card of the settings panel
inline constexpr char mailboxPage[] = "mailboxPage"; // the agent's mailbox, as a page's body
inline constexpr char credentials[] = "credentials"; // the agent's keys and mailbox, as a sheet's body
inline constexpr char voiceCall[] = "voiceCall"; // a voice call with the agent, laid over the window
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

// Builds and opens one agent view that lays itself over the window of
// `context` (the voice call over the chat). The view owns its life from then
// on: it closes and goes by itself.
using OverlayViewBuilder =
    std::function<QWidget *(QWidget *context, const PanelArguments &arguments, const AppContext &app)>;

// The agent's views by name, registered beside the screens (Screens::addPanel),
// so that each comes from its own feature folder and the chat includes none.
class PanelViews {
public:
    PanelViews &add(const QString &name, PanelViewBuilder builder);
    // The view, or null when none is registered under the name (or its builder made none).
    QWidget *build(const QString &name, const PanelArguments &arguments, const AppContext &app) const;

    PanelViews &addOverlay(const QString &name, OverlayViewBuilder builder);
    // Opens the view over the window of `context`; null when none is registered under the name.
    QWidget *open(const QString &name, QWidget *context, const PanelArguments &arguments, const AppContext &app) const;

private:
    QHash<QString, PanelViewBuilder> _builders;
    QHash<QString, OverlayViewBuilder> _overlays;
};

} // namespace halvo
