#pragma once
#include "domain/Enums.h"

#include <QJsonObject>
#include <QString>

namespace halvo {

class JsonWriter;

// An action an agent wants to take, waiting for the user's decision.
struct Approval {
    QString id;
    QString agentId;
    QString recipient;
    QString subject;
    QString body;
    QString tool; // e.g. "mail.send", "mail.draft", "google.calendar.create"
    QJsonObject payload; // the action's arguments
    QString executionStatus = QStringLiteral("not_started");
    ApprovalStatus status = ApprovalStatus::pending;

    bool isCalendar() const { return tool == QLatin1String("google.calendar.create"); }
    bool isMail() const { return tool == QLatin1String("mail.send") || tool == QLatin1String("mail.draft"); }

    void writeJson(JsonWriter &writer) const;
    static Approval fromJson(const QJsonObject &object, const QString &path = QStringLiteral("approval"));
};

} // namespace halvo
