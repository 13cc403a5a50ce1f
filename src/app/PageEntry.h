#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace halvo {

class OverlayCompletion;

// One page on a page stack: the location it shows, the page itself, and, for a
// pushed page, the result its pusher waits for.
struct PageEntry {
    QString location;
    QPointer<QWidget> page;
    std::shared_ptr<OverlayCompletion> completion;
    // The shell's place on the whole-window stack (it has no page of its own there).
    bool isShell = false;
};

} // namespace halvo
