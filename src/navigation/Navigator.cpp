/*
 * Hangs a navigator on a widget as a dynamic property and finds it again by walking up the
 * parents, where the nearest one wins.
 */
#include "navigation/Navigator.h"

#include <QWidget>

namespace halvo {

namespace {
constexpr char navigatorProperty[] = "_halvo_navigator";
} // namespace

void Navigator::install(QWidget *host, Navigator *navigator)
{
    if (!host)
        return;
    // An invalid QVariant removes the property, so the walk in of() passes this host by again.
    host->setProperty(navigatorProperty, navigator ? QVariant::fromValue(static_cast<void *>(navigator)) : QVariant());
}

Navigator *Navigator::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant value = w->property(navigatorProperty);
        if (value.isValid())
            return static_cast<Navigator *>(value.value<void *>());
    }
    return nullptr;
}

} // namespace halvo
