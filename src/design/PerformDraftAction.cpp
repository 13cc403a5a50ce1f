#include "design/PerformDraftAction.h"

#include "data/runtime/AgentRuntimeException.h"
#include "design/MessageBar.h"
#include "l10n/Language.h"

#include <QPointer>
#include <stdexcept>

namespace halvo {

QString draftRefineFailureText()
{
    return tx("The draft could not be refined. Your text is kept. Please try again.",
              "Der Entwurf konnte nicht aufbereitet werden. Dein Text bleibt erhalten. Versuche es erneut.");
}

QCoro::Task<bool> performDraftAction(QWidget *context, UserAction action, std::optional<QString> failureNotice)
{
    QPointer<QWidget> view(context);
    std::optional<QString> serviceMessage;
    try {
        if (!action)
            throw std::invalid_argument("no action");
        co_await action();
        co_return true;
    } catch (const AgentRuntimeException &error) {
        if (error.message() && !error.message()->isEmpty())
            serviceMessage = error.message();
    } catch (...) {
        // Any other failure speaks through the notice.
    }
    if (view && view->isVisible())
        showMessageBar(view, serviceMessage.value_or(failureNotice.value_or(draftRefineFailureText())));
    co_return false;
}

} // namespace halvo
