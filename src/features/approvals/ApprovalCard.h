#pragma once
#include "domain/Approval.h"

#include <QJsonValue>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

namespace halvo {

// How much of an agent's text a card shows; a longer one is cut with "…"
// (the chat's card holds the whole body in its scrolling box).
constexpr int approvalShownLimit = 1000;
constexpr int approvalBodyShownLimit = 4000;

// The texts of an approval on the approvals page, in the current language.
// "Create event", "Send e-mail", "E-mail draft", else "Approve action".
QString approvalCardTitle(const QString &tool);
// The small note under what will happen: what the approval does while it is
// pending, and that decision and execution are kept apart once it is decided.
QString approvalCardNote(const Approval &approval);
// The decided approval's outcome: declined, carried out, or how far its
// execution got.
QString approvalStatusText(const Approval &approval);
// A calendar time of the payload: an ISO-8601 time in local time, free text
// as it is, "Time missing" for nothing.
QString approvalCalendarTime(const QJsonValue &value);
// The message after a decision went through.
QString approvalDecisionMessage(ApprovalStatus decision, bool calendar, bool carriedOut);

// One approval as the approvals page shows it: what kind of action, who asks,
// exactly what would be sent, and either the two buttons (pending) or the
// outcome (decided). Every text from the agent is shown as plain text.
class ApprovalCard : public QWidget {
    Q_OBJECT
public:
    // `agentName`: none when the agent is not in the workspace.
    ApprovalCard(const Approval &approval, std::optional<QString> agentName, bool saving, QWidget *parent = nullptr);

    const Approval &approval() const { return _approval; }
    const std::optional<QString> &agentName() const { return _agentName; }
    void setSaving(bool saving);
    bool isSaving() const { return _saving; }

signals:
    void decided(const QString &approvalId, halvo::ApprovalStatus decision);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Approval _approval;
    std::optional<QString> _agentName;
    bool _saving = false;
    QPushButton *_approve = nullptr;
    QPushButton *_decline = nullptr;
};

} // namespace halvo
