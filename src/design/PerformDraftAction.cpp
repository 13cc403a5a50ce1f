/*
 * Runs a draft's action through performWithFailureText() without a success text, choosing only the
 * words for a failure.
 */
#include "design/PerformDraftAction.h"

#include "l10n/Language.h"

namespace halvo {

QString draftRefineFailureText()
{
    return tx("The draft could not be refined. Your text is kept. Please try again.",
              "Der Entwurf konnte nicht aufbereitet werden. Dein Text bleibt erhalten. Versuche es erneut.");
}

QCoro::Task<bool> performDraftAction(QWidget *context, UserAction action, std::optional<QString> failureNotice)
{
    std::function<QString()> failureText = draftRefineFailureText;
    // The lambda keeps its own copy of the notice, so it can be read when the action fails later.
    if (failureNotice)
        failureText = [notice = *failureNotice] { return notice; };
    return performWithFailureText(context, std::move(action), std::nullopt, std::move(failureText));
}

} // namespace halvo
