#pragma once
#include "navigation/Routes.h"

#include <QString>

#include <optional>

namespace halvo::locations {

// The locations of the route table, built from their parts: every id becomes
// exactly one encoded path segment and every query value is encoded, so an id
// holding "/", "?", "#", "%" or spaces comes back unchanged from the route's
// parameters. Pages navigate with these, never with strings of their own.

// Outside the shell
QString welcome();
QString registration();
// "?registered=1" tells the page that the account was just confirmed.
QString login(bool registered = false);
QString forgot();
// The page that confirms `email` with its code.
QString verify(const QString &email);
QString setup();
// The agent's workspace files; the run and the tab to open on, when given.
QString workspaceFiles(const QString &agentId, const std::optional<QString> &runId = std::nullopt,
    const std::optional<QString> &tab = std::nullopt);
QString responseUsage(const QString &runId);

// The avatar studio, working for `agentId` when given; `pick`: a template is
// chosen for a new agent.
QString avatarLibrary(const std::optional<QString> &agentId = std::nullopt, bool pick = false);
QString avatarNew(const std::optional<QString> &agentId = std::nullopt, bool pick = false);
QString avatarEdit(const QString &presetId, const std::optional<QString> &agentId = std::nullopt, bool pick = false);

// The shell's branch roots
QString branchRoot(Branch branch);
QString chats();
QString tasks();
QString approvals();
QString profile();
QString overview();
QString knowledge();
QString calendar();

// Pages of the chats and profile branches
QString createAgent();
QString chat(const QString &agentId);
QString agentProfile(const QString &agentId);
QString settings();

// `value` as one path segment: percent-encoded, and "." and ".." spelled so
// that they cannot name another path.
QString pathSegment(const QString &value);

} // namespace halvo::locations
