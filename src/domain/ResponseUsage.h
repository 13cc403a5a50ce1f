#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvo {

class JsonWriter;

// What one reply used.
struct ResponseUsage {
    QString runId;
    QString agentId;
    qint64 toolCalls = 0;
    bool settled = false; // the figures are final
    std::optional<QString> model;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> inferenceMicros;
    std::optional<qint64> toolCents;
    std::optional<qint64> chargedCents;
    std::optional<QString> pricing;

    // All eleven keys, null for what is missing.
    void writeJson(JsonWriter &writer) const;
    // Used for stored and received usage alike; throws WorkspaceFormatException
    // when a value has the wrong type. `path` names the object in that message.
    static ResponseUsage fromJson(const QJsonObject &object, const QString &path = QStringLiteral("usage"));
};

} // namespace halvo
