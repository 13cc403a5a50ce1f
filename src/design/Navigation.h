#pragma once
#include <QString>

class QWidget;

namespace halvo {

// What the views need of the router: going back and going to a path. The
// router implements it and installs itself on the window (or any ancestor of
// the pages), where views find it by walking up from themselves.
class Navigator {
public:
    virtual ~Navigator() = default;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    // Replaces the current location with `path`.
    virtual void go(const QString &path) = 0;

    // Makes `navigator` the one for `host` and everything below it; null removes it.
    // The navigator must outlive the host or be removed first.
    static void install(QWidget *host, Navigator *navigator);
    // The nearest navigator above `context`, or null.
    static Navigator *of(const QWidget *context);
};

// Goes back one page when there is one; otherwise to the chat list.
void backOrChats(const QWidget *context);

// True when the window is at least 900 logical pixels wide.
bool isDesktopWidth(const QWidget *context);
bool isDesktopWidth(double logicalWidth);

} // namespace halvo
