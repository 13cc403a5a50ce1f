#pragma once
#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <optional>

namespace halvo {

// The agent's views that the chat opens: in the desktop side panel, and on
// narrow windows as sheets and full pages. Their contents belong to the
// agents' and work views; until those are there, each place shows what the
// app shows for a page that is not available, with the way back to the chats.

// The view under the side panel's header for "workspace", "memory" or
// "settings" (with the tab to open on and the tool to highlight).
QWidget *makePanelView(const QString &panel, const QString &agentId, const std::optional<QString> &tab,
                       const QString &tool, QWidget *parent);

// The agent's knowledge in a bottom sheet with a close button at the top
// right ("close-memory-sheet"); completes when the sheet has closed.
QCoro::Task<void> showMemorySheet(QWidget *context, QString agentId);

// The sheet with the agent's stored credentials; completes when it has closed.
QCoro::Task<void> showCredentialsSheet(QWidget *context, QString serviceAddress, QString token, QString agentId);

// A full page with one tab of the agent's settings ("Google" or any other tab
// id for the abilities); completes when the page has closed.
QCoro::Task<void> showAgentSettingsPage(QWidget *context, QString tab, QString agentId);

} // namespace halvo
