#pragma once
#include "domain/AvatarDesign.h"
#include "domain/Enums.h"
#include "domain/SharedRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvo {

class JsonWriter;

// One agent. Immutable: a change makes a new Agent (copyWith, or from a changed
// copy of data()). Copies share their fields and their cached JSON encoding.
class Agent {
public:
    struct Data {
        QString id;
        QString name;
        QString role;
        QString instructions;
        AvatarKind avatar = AvatarKind::emma;
        AgentStatus status = AgentStatus::active;
        int unread = 0;
        QString memory;
        QString dreamMemory;
        QString routine;
        std::optional<AvatarDesign> avatarDesign; // none: the plain base robot
        std::optional<QString> avatarPresetId;
        std::optional<QString> conversationId; // "local" for guest agents
        QString modelTier = QStringLiteral("M");
        QString modelId;
        QString modelName = Agent::defaultModelName();
        AgentType agentType = AgentType::assistant;
        QJsonObject runtimeOptions; // numbers only
        QString timezone = QStringLiteral("Europe/Berlin");
        bool memoryEnabled = true;
        int monthlyBudgetCents = 500;
        int promptVersion = 1;
    };

    explicit Agent(Data data) : _record(std::move(data)) {}
    Agent() : Agent(Data{}) {}

    const Data &data() const { return _record.data(); }
    const QString &id() const { return data().id; }
    const QString &name() const { return data().name; }
    const QString &role() const { return data().role; }
    const QString &instructions() const { return data().instructions; }
    AvatarKind avatar() const { return data().avatar; }
    AgentStatus status() const { return data().status; }
    int unread() const { return data().unread; }
    const QString &memory() const { return data().memory; }
    const QString &dreamMemory() const { return data().dreamMemory; }
    const QString &routine() const { return data().routine; }
    const std::optional<AvatarDesign> &avatarDesign() const { return data().avatarDesign; }
    const std::optional<QString> &avatarPresetId() const { return data().avatarPresetId; }
    const std::optional<QString> &conversationId() const { return data().conversationId; }
    const QString &modelTier() const { return data().modelTier; }
    const QString &modelId() const { return data().modelId; }
    const QString &modelName() const { return data().modelName; }
    AgentType agentType() const { return data().agentType; }
    const QJsonObject &runtimeOptions() const { return data().runtimeOptions; }
    const QString &timezone() const { return data().timezone; }
    bool memoryEnabled() const { return data().memoryEnabled; }
    int monthlyBudgetCents() const { return data().monthlyBudgetCents; }
    int promptVersion() const { return data().promptVersion; }

    // "Server default" / "Serverstandard" in the current language.
    static QString defaultModelName();

    struct Changes {
        std::optional<AgentType> agentType;
        std::optional<AvatarDesign> avatarDesign;
        std::optional<QString> avatarPresetId;
        std::optional<QString> dreamMemory;
        std::optional<QString> instructions;
        std::optional<QString> memory;
        std::optional<bool> memoryEnabled;
        std::optional<QString> name;
        std::optional<QString> role;
        std::optional<AgentStatus> status;
        std::optional<int> unread;
        bool resetAvatar = false;         // clears design and preset id, whatever is given
        bool clearAvatarPresetId = false; // clears the preset id, whatever is given
    };
    Agent copyWith(const Changes &changes) const;

    // The stored form; also the body of the request that creates an agent.
    void writeJson(JsonWriter &writer) const;
    // The encoded stored form, made once per record and shared by its copies.
    const QByteArray &encodedJson() const;
    // The body of a request that changes the agent: the stored form, but an
    // unset avatar design or preset id is sent as null, so the service clears
    // what the user removed.
    QByteArray changeRequestJson() const;
    static Agent fromJson(const QJsonObject &object, const QString &path = QStringLiteral("agent"));

    // True when both handles hold the very same record.
    bool isSameRecord(const Agent &other) const { return _record.isSameRecord(other._record); }

private:
    // How an unset avatar design or preset id is written.
    enum class UnsetAvatar { leftOut, asNull };
    static QByteArray encode(const Data &data, UnsetAvatar unset);
    SharedRecord<Data> _record;
};

} // namespace halvo
