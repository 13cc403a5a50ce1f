#pragma once
// The agent's credentials, mailbox and Google views, by the names under which
// the chat, the agent's settings and its profile show them (see panels::).
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

class QWidget;

namespace halvo {

QWidget *buildCredentialsPanel(const PanelArguments &arguments, const AppContext &app);
QWidget *buildMailboxCardPanel(const PanelArguments &arguments, const AppContext &app);
QWidget *buildMailboxPagePanel(const PanelArguments &arguments, const AppContext &app);
QWidget *buildGooglePanel(const PanelArguments &arguments, const AppContext &app);

} // namespace halvo
