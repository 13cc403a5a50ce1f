#pragma once
#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace halvo {

using UserAction = std::function<QCoro::Task<void>()>;

// Thrown by an action that found nothing left to act on (its controller or
// page went away): perform() then reports nothing and gives false.
class ActionCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "The action was cancelled."; }
};

// Runs a user's action and reports how it went in the window's message bar:
// on success the `success` text when one is given; on failure the service
// error's message, or a fixed sentence for every other failure. Nothing shows
// when `context` has left the screen by then, or when the action was
// cancelled (ActionCancelled). True when the action completed.
// Never throws: every failure, at once or later, of any kind, ends here.
QCoro::Task<bool> perform(QWidget *context, UserAction action, std::optional<QString> success = std::nullopt);

// perform() for actions whose failures need their own words: a failure without
// a service message shows `failureText()`, read when the failure happens.
QCoro::Task<bool> performWithFailureText(QWidget *context, UserAction action, std::optional<QString> success,
                                         std::function<QString()> failureText);

// performWithFailureText() for a view that shows its failures in a line of
// its own rather than in the message bar: `showFailure` gets the text, and
// only while `context` is still shown. A success text still goes to the bar.
QCoro::Task<bool> performShowingFailure(QWidget *context, UserAction action, std::optional<QString> success,
                                        std::function<QString()> failureText,
                                        std::function<void(const QString &)> showFailure);

// The widget that reports the actions of `view`: the nearest ancestor that
// took over its pages' messages (a panel whose tabs hide while an action of
// theirs still runs), else `view` itself. Pass it to perform() or runAction()
// where the page object may be hidden while its panel is still shown.
QWidget *actionContext(QWidget *view);
// Makes `holder` report the actions of the pages inside it.
void reportActionsOfPagesIn(QWidget *holder);

// The text shown for a failure that brings no message of its own.
QString performFailureText();

} // namespace halvo
