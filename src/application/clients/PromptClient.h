#pragma once
#include "data/runtime/AgentRuntime.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace halvo {

// The service's rewriting of a draft prompt. Asked with a service address
// and token of its own: the preparer checks the account itself.
class PromptClient {
public:
    // The answer's "text" is the suggestion. `purpose` says what the prompt is
    // for; `agentId`, when set, whose it is.
    static QCoro::Task<QJsonObject> prepare(std::shared_ptr<const AgentRuntime> runtime, QUrl origin, QString token,
                                            QString text, QString purpose, int maxLength,
                                            std::optional<QString> agentId);
};

} // namespace halvo
