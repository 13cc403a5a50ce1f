#pragma once
#include "domain/Enums.h"

#include <QJsonObject>
#include <QString>

namespace halvo {

class JsonWriter;

// A task of an agent.
struct AgentTask {
    QString id;
    QString agentId; // empty when the service names none
    QString title;
    QString due; // a display label such as "Today", not a date
    TaskStatus status = TaskStatus::planned;

    void writeJson(JsonWriter &writer) const;
    static AgentTask fromJson(const QJsonObject &object, const QString &path = QStringLiteral("task"));
};

} // namespace halvo
