#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace halvo {

class JsonWriter;

// A PDF report in the agent's workspace folder.
struct ResearchReport {
    QString path; // a plain file name ending in ".pdf", no folders
    std::optional<QString> title;
    std::optional<qint64> pageCount;
    std::optional<qint64> bytes;
    std::optional<qint64> sourceCount;

    void writeJson(JsonWriter &writer) const;
    // None unless the value is an object whose "path" is a safe PDF file name;
    // counts below 1 and blank titles are dropped. Used for stored and received
    // reports alike.
    static std::optional<ResearchReport> fromJson(const QJsonValue &value);
    static bool isValidPath(const QString &path);
};

} // namespace halvo
