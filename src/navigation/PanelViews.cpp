/*
 * Looks up view builders by name in two tables, one for plain views and one for overlays, and
 * calls the one found with the caller's arguments.
 */
#include "navigation/PanelViews.h"

namespace halvo {

PanelViews &PanelViews::add(const QString &name, PanelViewBuilder builder)
{
    // A second builder under the same name replaces the first.
    _builders.insert(name, std::move(builder));
    return *this;
}

QWidget *PanelViews::build(const QString &name, const PanelArguments &arguments, const AppContext &app) const
{
    // An unknown name gives an empty std::function, which tests false below.
    const PanelViewBuilder builder = _builders.value(name);
    return builder ? builder(arguments, app) : nullptr;
}

PanelViews &PanelViews::addOverlay(const QString &name, OverlayViewBuilder builder)
{
    _overlays.insert(name, std::move(builder));
    return *this;
}

QWidget *PanelViews::open(const QString &name, QWidget *context, const PanelArguments &arguments,
                          const AppContext &app) const
{
    const OverlayViewBuilder builder = _overlays.value(name);
    return builder ? builder(context, arguments, app) : nullptr;
}

} // namespace halvo
