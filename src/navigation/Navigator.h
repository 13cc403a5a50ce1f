#pragma once
#include <QCoroTask>
#include <QString>
#include <QVariant>

class QWidget;

namespace halvo {

// What a page needs of the router: going to a location, pushing a page and
// waiting for what it hands back, and going back with a result. The router
// implements it and installs itself on the window (or any ancestor of the
// pages), where views find it by walking up from themselves.
class Navigator {
public:
    virtual ~Navigator() = default;

    // Replaces the current location with `location`.
    virtual void go(const QString &location) = 0;
    // Opens the location's page above the current one and completes with the
    // value that page is popped with (empty when it leaves any other way).
    virtual QCoro::Task<QVariant> push(const QString &location) = 0;
    virtual bool canPop() const = 0;
    // Closes the topmost page; whoever awaits its push gets `result`.
    virtual void pop(const QVariant &result) = 0;
    void pop() { pop(QVariant()); }

    // Makes `navigator` the one for `host` and everything below it; null removes it.
    // The navigator must outlive the host or be removed first.
    static void install(QWidget *host, Navigator *navigator);
    // The nearest navigator above `context`, or null.
    static Navigator *of(const QWidget *context);
};

} // namespace halvo
