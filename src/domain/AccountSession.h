#pragma once
#include "domain/WorkspaceFormatException.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvo {

// The answer of a sign-in. Never stored: the token goes to the credential store.
struct AccountSession {
    QString token;
    QString id;
    QString name;
    std::optional<QString> email;
    bool onboardingCompleted = false;

    // Throws WorkspaceFormatException when the token, the "user" object or its
    // id or name is missing or has the wrong type.
    static AccountSession fromJson(const QJsonObject &answer);
};

} // namespace halvo
