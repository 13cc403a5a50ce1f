#pragma once
#include "domain/Enums.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvo {

// A group of tools an agent can use, as the service lists them. Never stored.
struct ToolGroup {
    QString id;
    QString label;
    QStringList tools;
    QStringList keywords; // lower case
    QString status = QStringLiteral("UNAVAILABLE");
    bool requiresApproval = false;
    QString fix; // a hint how to make the group usable; empty when none
    bool own = false;

    bool ready() const { return status == QLatin1String("AVAILABLE"); }

    // None unless the value is an object whose "id" and "label" are strings.
    static std::optional<ToolGroup> fromJson(const QJsonValue &value);
    // The groups of an answer's "groups" list, skipping the unreadable ones.
    static QList<ToolGroup> listFromJson(const QJsonValue &answer);
};

// Where the user can make a tool group usable; equal when place and tool match.
struct ToolFix {
    ToolFixPlace place = ToolFixPlace::abilities;
    QString tool; // the tool to open; empty for none

    friend bool operator==(const ToolFix &, const ToolFix &) = default;
};

} // namespace halvo
