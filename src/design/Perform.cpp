/*
 * Runs a user's action as a coroutine and turns its outcome into a message and a bool. perform()
 * and performWithFailureText() only fill in defaults and pass on to performShowingFailure(), where
 * the action is awaited, exceptions become a failure text and the place to show it is chosen.
 * actionContext() finds the widget to pass in, by the mark that reportActionsOfPagesIn() sets.
 */
#include "design/Perform.h"

#include "data/runtime/AgentRuntimeException.h"
#include "design/MessageBar.h"
#include "l10n/Language.h"

#include <QPointer>
#include <stdexcept>

namespace halvo {

QString performFailureText()
{
    return tx("That didn't work. Your change was not saved. Please try again.",
              "Das hat nicht geklappt. Deine Änderung wurde nicht gespeichert. Bitte versuche es erneut.");
}

namespace {
constexpr char reportsForPages[] = "halvoReportsForPages";
} // namespace

QWidget *actionContext(QWidget *view)
{
    // The search starts at `view` itself, so a marked holder finds itself.
    for (QWidget *w = view; w; w = w->parentWidget())
        if (w->property(reportsForPages).toBool())
            return w;
    return view;
}

void reportActionsOfPagesIn(QWidget *holder)
{
    holder->setProperty(reportsForPages, true);
}

QCoro::Task<bool> perform(QWidget *context, UserAction action, std::optional<QString> success)
{
    return performWithFailureText(context, std::move(action), std::move(success), performFailureText);
}

QCoro::Task<bool> performWithFailureText(QWidget *context, UserAction action, std::optional<QString> success,
                                         std::function<QString()> failureText)
{
    // The empty last argument sends failures to the message bar.
    return performShowingFailure(context, std::move(action), std::move(success), std::move(failureText), {});
}

QCoro::Task<bool> performShowingFailure(QWidget *context, UserAction action, std::optional<QString> success,
                                        std::function<QString()> failureText,
                                        std::function<void(const QString &)> showFailure)
{
    if (!failureText)
        failureText = performFailureText;
    // The widget may be destroyed while the action is suspended; the pointer then turns null
    // instead of dangling.
    QPointer<QWidget> view(context);
    std::optional<QString> failure;
    try {
        // Thrown inside the try, so an empty action ends like any other failure.
        if (!action)
            throw std::invalid_argument("no action");
        co_await action();
    } catch (const ActionCancelled &) {
        co_return false;
    } catch (const AgentRuntimeException &error) {
        // Only a service error's own sentence is meant for the user; the
        // messages of our argument and state checks are not.
        failure = error.message() && !error.message()->isEmpty() ? *error.message() : failureText();
    } catch (...) {
        failure = failureText();
    }
    // Read after the await, since the view may have been hidden or destroyed in the meantime.
    const bool shown = view && view->isVisible();
    if (failure) {
        if (shown && showFailure)
            showFailure(*failure);
        else if (shown)
            showMessageBar(view, *failure);
        co_return false;
    }
    if (success && shown)
        showMessageBar(view, *success);
    co_return true;
}

} // namespace halvo
