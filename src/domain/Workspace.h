#pragma once
#include "domain/Agent.h"
#include "domain/AgentTask.h"
#include "domain/Approval.h"
#include "domain/AvatarPreset.h"
#include "domain/Enums.h"
#include "domain/Message.h"
#include "domain/MessageList.h"
#include "domain/SharedRecord.h"
#include "domain/WorkspaceFormatException.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace halvo {

// The profile name stored while the user has set none. It is the same in both
// languages, so it also stands for "no name set".
inline QString defaultProfileName() { return QStringLiteral("Dein Profil"); }
inline bool isProfileNameSet(const QString &name) { return name != defaultProfileName(); }

// The whole client state as one immutable value. Copies are cheap: they share
// the fields, and the lists share their records. The messages are a
// MessageList, so one message changes without copying the others, and the
// encoded task and approval lists are kept for the copies that keep those lists.
class Workspace {
public:
    struct Data {
        QList<Agent> agents;
        MessageList messages;
        QList<AgentTask> tasks;
        QList<Approval> approvals;
        QList<AvatarPreset> avatarPresets; // the user's own; the built-in ones are not stored
        Appearance appearance = Appearance::system;
        QString language; // empty: follow the system
        double chatTextScale = 1.0;
        QString profileName = defaultProfileName();
        std::optional<QString> agentServiceUrl;
        std::optional<QString> apiToken;   // never written to the workspace file
        std::optional<QString> accountKey; // legacy; never written to the workspace file
        std::optional<QString> accountEmail;
        std::optional<QString> apiUserId;
        bool hasSeenWelcome = false;
        bool aiConsent = false;
        bool onboardingCompleted = false;
        std::optional<QString> deviceId;
        bool guest = false;
        std::optional<QJsonObject> guestUsage;
    };

    explicit Workspace(Data data);
    Workspace() : Workspace(Data{}) {}

    const Data &data() const { return *_d; }
    const QList<Agent> &agents() const { return _d->agents; }
    const MessageList &messages() const { return _d->messages; }
    // The message with this id; null when there is none. Valid while this
    // Workspace lives.
    const Message *message(const QString &id) const { return _d->messages.find(id); }
    const QList<AgentTask> &tasks() const { return _d->tasks; }
    const QList<Approval> &approvals() const { return _d->approvals; }
    const QList<AvatarPreset> &avatarPresets() const { return _d->avatarPresets; }
    Appearance appearance() const { return _d->appearance; }
    const QString &language() const { return _d->language; }
    double chatTextScale() const { return _d->chatTextScale; }
    const QString &profileName() const { return _d->profileName; }
    const std::optional<QString> &agentServiceUrl() const { return _d->agentServiceUrl; }
    const std::optional<QString> &apiToken() const { return _d->apiToken; }
    const std::optional<QString> &accountKey() const { return _d->accountKey; }
    const std::optional<QString> &accountEmail() const { return _d->accountEmail; }
    const std::optional<QString> &apiUserId() const { return _d->apiUserId; }
    bool hasSeenWelcome() const { return _d->hasSeenWelcome; }
    bool aiConsent() const { return _d->aiConsent; }
    bool onboardingCompleted() const { return _d->onboardingCompleted; }
    const std::optional<QString> &deviceId() const { return _d->deviceId; }
    bool guest() const { return _d->guest; }
    const std::optional<QJsonObject> &guestUsage() const { return _d->guestUsage; }

    // The service address, the device id and the guest flag always stay, and the
    // token, user id and guest usage can be replaced but not cleared here:
    // operations that change those build a new Workspace.
    struct Changes {
        std::optional<QString> accountEmail;
        std::optional<QList<Agent>> agents;
        std::optional<bool> aiConsent;
        std::optional<QString> apiToken;
        std::optional<QString> apiUserId;
        std::optional<Appearance> appearance;
        std::optional<QList<Approval>> approvals;
        std::optional<QList<AvatarPreset>> avatarPresets;
        std::optional<double> chatTextScale;
        std::optional<QJsonObject> guestUsage;
        std::optional<bool> hasSeenWelcome;
        std::optional<QString> language;
        std::optional<MessageList> messages;
        std::optional<bool> onboardingCompleted;
        std::optional<QString> profileName;
        std::optional<QList<AgentTask>> tasks;
        bool clearAccountEmail = false; // wins over a given e-mail
        bool clearAccountKey = false;
    };
    Workspace copyWith(const Changes &changes) const;

    // The first agent with this id.
    std::optional<Agent> agent(const QString &id) const;
    // The agent's messages, oldest first (by creation time; stored order among equals).
    QList<Message> conversation(const QString &agentId) const;
    // The same workspace with one message replaced in place (found by `id`,
    // which the new message may change); none when there is no such message.
    std::optional<Workspace> withMessage(const QString &id, const Message &message) const;
    // The agent exists, is active, and has a reply under way or a task in progress.
    bool isAgentWorking(const QString &agentId) const;
    // The ids of every agent that isAgentWorking says is working, told in one
    // pass over the tasks and agents (asking agent by agent looks each one up
    // among all of them).
    QSet<QString> workingAgentIds() const;
    // The user's presets, then the built-in ones.
    QList<AvatarPreset> allAvatarPresets() const;
    std::optional<AvatarPreset> avatarPreset(const QString &id) const;

    // The stored document (no secrets). Records encode once and keep their
    // bytes, so after a change only the changed records are encoded again.
    QByteArray toJson() const;
    // The same document as consecutive pieces that point into the records'
    // cached encodings (valid while this Workspace lives); written out one
    // after the other they give exactly toJson().
    class Encoded {
    public:
        // The last piece points into this object's own bytes: moved, never copied.
        Encoded() = default;
        Encoded(Encoded &&) = default;
        Encoded &operator=(Encoded &&) = default;
        Encoded(const Encoded &) = delete;
        Encoded &operator=(const Encoded &) = delete;

        std::vector<QByteArrayView> pieces;
        qsizetype size() const;

    private:
        friend class Workspace;
        QByteArray _tail; // the part made for this save only
    };
    Encoded encode() const;

    // Reads a document; throws WorkspaceFormatException when it cannot be
    // read. Legacy "apiToken" and "accountKey" values are taken when present.
    static Workspace fromJson(const QJsonObject &document);
    // The same from the file's bytes (which must be UTF-8 JSON).
    static Workspace fromJson(const QByteArray &bytes);

    static bool isAllowedChatTextScale(double scale);

private:
    // Reads the document; `messages`, when given, are its messages already
    // decoded (the document's own array is then not read).
    static Workspace fromDocument(const QJsonObject &document, QList<Message> *messages);

    std::shared_ptr<const Data> _d;
    // Shared by the copies that keep the tasks or approvals as they are.
    std::shared_ptr<const EncodingOnce> _tasksJson;
    std::shared_ptr<const EncodingOnce> _approvalsJson;
};

// The empty first workspace.
Workspace seedWorkspace();

} // namespace halvo
