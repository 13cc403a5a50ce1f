#pragma once
#include "design/Perform.h"

#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <optional>

namespace halvo {

// Runs a text action (refining a draft, changing a chat's context) and reports
// only its failure: the service error's message when it has one, else
// `failureNotice`, or the refine notice when none is given. Success shows
// nothing. Nothing shows when `context` has left the screen. True when the
// action completed; never throws.
QCoro::Task<bool> performDraftAction(QWidget *context, UserAction action,
                                     std::optional<QString> failureNotice = std::nullopt);

// "The draft could not be refined. Your text is kept. Please try again."
QString draftRefineFailureText();

} // namespace halvo
