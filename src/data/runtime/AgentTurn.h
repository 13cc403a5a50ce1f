#pragma once
#include "domain/ResearchReport.h"
#include "domain/ResponseUsage.h"
#include "domain/Timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvo {

// The result of one chat turn. One of three shapes: queued (the service
// answers later in the background; only the user's message id and time may
// be set), cancelled (everything else empty), or a reply (both flags false).
struct AgentTurn {
    QString text; // trimmed; empty when queued or cancelled
    bool weekPlan = false;
    bool queued = false;
    bool cancelled = false;
    std::optional<QString> userMessageId;
    std::optional<QString> replyId;
    std::optional<ResponseUsage> usage;
    std::optional<ResearchReport> researchReport;
    QStringList files;
    std::optional<QJsonObject> contextMarker; // a context marker message in the service's message JSON
    std::optional<QString> dreamMemory;
    std::optional<Timestamp> userCreatedAt;
    std::optional<Timestamp> replyCreatedAt;
    std::optional<QString> taskId;
    std::optional<QString> taskTitle;
    std::optional<QString> taskDue;
    std::optional<QString> approvalId;
    std::optional<QString> approvalRecipient;
    std::optional<QString> approvalSubject;
    std::optional<QString> approvalBody;
    std::optional<QString> approvalTool;
    QJsonObject approvalPayload; // empty when none
};

} // namespace halvo
