#pragma once
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <optional>

namespace halvo {

// The agent's views that the chat opens: in the desktop side panel, and on
// narrow windows as sheets and full pages. The views themselves are
// registered by name in the context's panel views; a place whose view is not
// registered says that it is not available yet.

// The view under the side panel's header for `panel` (see panels::).
QWidget *makePanelView(const AppContext &app, const QString &panel, const PanelArguments &arguments, QWidget *parent);

// The agent's knowledge in a bottom sheet with a close button at the top
// right ("close-memory-sheet"); completes when the sheet has closed.
QCoro::Task<void> showMemorySheet(QWidget *context, AppContext app, PanelArguments arguments);

// The sheet with the agent's stored credentials; completes when it has closed.
QCoro::Task<void> showCredentialsSheet(QWidget *context, AppContext app, PanelArguments arguments);

// A full page with one tab of the agent's settings (arguments.tab: "Google" or
// any other tab id for the abilities); completes when the page has closed.
QCoro::Task<void> showAgentSettingsPage(QWidget *context, AppContext app, PanelArguments arguments);

} // namespace halvo
