#pragma once
#include "data/runtime/AgentRuntimeException.h"
#include "l10n/Language.h"

#include <QString>
#include <stdexcept>

namespace halvo {

// A failure whose message is a whole sentence in the current language.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// An operation was called in a state that does not allow it.
class StateError : public AppError {
public:
    using AppError::AppError;
};

// An operation was called with an argument it does not accept.
class ArgumentError : public AppError {
public:
    using AppError::AppError;
};

// A service operation tried without an account.
inline AgentRuntimeException signInFirst()
{
    return AgentRuntimeException(tx("Please sign in first.", "Bitte zuerst anmelden."));
}

} // namespace halvo
