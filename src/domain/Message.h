#pragma once
#include "domain/ResearchReport.h"
#include "domain/ResponseUsage.h"
#include "domain/SharedRecord.h"
#include "domain/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvo {

class JsonWriter;

// One chat message. Immutable: a change makes a new Message (the copy
// operations below, or from a changed copy of data()). Copies share their
// fields and their cached JSON encoding, so saving re-encodes only messages
// that were actually replaced.
class Message {
public:
    struct Data {
        QString id;
        QString agentId;
        QString text; // Markdown for replies; empty for a placeholder
        Timestamp createdAt;
        bool fromUser = false;
        bool pending = false; // a reply that is not final yet; stays set on a failed one
        bool weekPlan = false;
        bool failed = false;
        bool streaming = false;
        std::optional<QString> notice;
        std::optional<QString> source; // "task", "routine", "approval"; "research" for a research placeholder
        std::optional<QString> sourceId;
        std::optional<ResponseUsage> usage;
        std::optional<QJsonObject> contextEvent;
        std::optional<ResearchReport> researchReport;
        QStringList tools;
        QStringList attachments;
        QStringList files;
    };

    explicit Message(Data data) : _record(std::move(data)) {}
    Message() : Message(Data{}) {}

    const Data &data() const { return _record.data(); }
    const QString &id() const { return data().id; }
    const QString &agentId() const { return data().agentId; }
    const QString &text() const { return data().text; }
    const Timestamp &createdAt() const { return data().createdAt; }
    bool fromUser() const { return data().fromUser; }
    bool pending() const { return data().pending; }
    bool weekPlan() const { return data().weekPlan; }
    bool failed() const { return data().failed; }
    bool streaming() const { return data().streaming; }
    const std::optional<QString> &notice() const { return data().notice; }
    const std::optional<QString> &source() const { return data().source; }
    const std::optional<QString> &sourceId() const { return data().sourceId; }
    const std::optional<ResponseUsage> &usage() const { return data().usage; }
    const std::optional<QJsonObject> &contextEvent() const { return data().contextEvent; }
    const std::optional<ResearchReport> &researchReport() const { return data().researchReport; }
    const QStringList &tools() const { return data().tools; }
    const QStringList &attachments() const { return data().attachments; }
    const QStringList &files() const { return data().files; }

    // A failed reply: still pending, no longer streaming, with the notice.
    Message markFailed(std::optional<QString> notice) const;
    // The reply as a streaming placeholder holding `text` so far.
    Message stream(const QString &text) const;
    // The service's copy of a user's message, given the picks of the local copy
    // it replaces (only the local copy knows them).
    Message withTools(const QStringList &tools, const QStringList &attachments, const QStringList &files) const;

    // A stopped reply: its notice is the cancelled notice, in either language.
    bool isCancelled() const { return notice() && isCancelledNotice(*notice()); }
    static QString cancelledNotice(); // in the current language
    static bool isCancelledNotice(const QString &notice);

    void writeJson(JsonWriter &writer) const;
    // The encoded object, made once per record and shared by its copies.
    const QByteArray &encodedJson() const;
    static Message fromJson(const QJsonObject &object, const QString &path = QStringLiteral("message"));

    // True when both handles hold the very same record.
    bool isSameRecord(const Message &other) const { return _record.isSameRecord(other._record); }

private:
    SharedRecord<Data> _record;
};

// The file paths a message carries: the non-empty strings of a list, and the
// string "path" of each object in it. Anything but a list gives none.
QStringList messageFiles(const QJsonValue &value);

} // namespace halvo
