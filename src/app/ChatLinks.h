#pragma once
#include <QString>

#include <chrono>
#include <optional>

namespace halvo {

// The in-app location of a chat link, or none. Two forms open a chat:
// "halvo://chat/<id>" and "https://<chat link host>/chat/<id>", where the id
// is 1 to 80 letters, digits or hyphens. The location is "/chat/<id>", which
// the router sends on to the chat page.
std::optional<QString> chatLocation(const std::optional<QString> &link);
// The same with the web host given (tests, other builds).
std::optional<QString> chatLocation(const std::optional<QString> &link, const QString &webHost);

// Where to go when the app comes back to the foreground after `away`, or none
// to stay: after five minutes or more, an open chat, file browser or usage
// page gives way to the chat list.
std::optional<QString> resumeLocation(const QString &path, std::chrono::milliseconds away);

} // namespace halvo
