#pragma once
#include <QCoroTask>
#include <QUrl>

#include <functional>

class QWidget;

namespace halvo {

struct AppContext;

// Opens an address in the system browser, never inside the app; true when it opened.
using ExternalOpener = std::function<QCoro::Task<bool>(QUrl)>;

// The opener through the context's host channels; without channels it opens nothing.
ExternalOpener externalOpener(const AppContext &app);

// Makes `opener` the one for `host` and every view below it, sheets included
// when `host` is the window; an empty one removes it. The router installs the
// opener of its context, so views deep inside a page (a message's links) open
// addresses through the host channels the app was given.
void installExternalOpener(QWidget *host, ExternalOpener opener);

// Opens `url` with the opener nearest above `context`: false when there is
// none, or when it did not open.
QCoro::Task<bool> openExternally(const QWidget *context, QUrl url);

} // namespace halvo
