#include "design/Navigation.h"

#include <QVariant>
#include <QWidget>

namespace halvo {

namespace {
constexpr char navigatorProperty[] = "_halvo_navigator";
constexpr double desktopMinimumWidth = 900;
} // namespace

void Navigator::install(QWidget *host, Navigator *navigator)
{
    if (!host)
        return;
    host->setProperty(navigatorProperty,
                      navigator ? QVariant::fromValue(static_cast<void *>(navigator)) : QVariant());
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

void backOrChats(const QWidget *context)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    if (navigator->canPop())
        navigator->pop();
    else
        navigator->go(QStringLiteral("/chats"));
}

bool isDesktopWidth(double logicalWidth) { return logicalWidth >= desktopMinimumWidth; }

bool isDesktopWidth(const QWidget *context)
{
    return context && isDesktopWidth(double(context->window()->width()));
}

} // namespace halvo
