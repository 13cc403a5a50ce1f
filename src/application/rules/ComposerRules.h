#pragma once
#include "application/rules/ChatAttachment.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace halvo {

// The longest draft (the bound the controller applies to what it sends).
inline constexpr int maxDraftLength = 1500;
// The inline field grows up to this many lines, then scrolls.
inline constexpr int maxComposerLines = 12;
// Drafts longer than this many lines offer the full-screen composer.
inline constexpr int fullScreenOfferLines = 3;

// The composer's text sizes: base size times the chat text scale.
struct ComposerTextSize {
    double pixels;
    double lineHeight;
};
ComposerTextSize inlineComposerTextSize(double chatTextScale);
ComposerTextSize fullScreenComposerTextSize(double chatTextScale);

// What may stop a send, as the chat page knows it at the moment.
struct ComposerLocks {
    bool sending = false;
    bool preparing = false;
    bool hasPending = false; // a reply of this chat is under way or failed
    bool contextBusy = false;
    bool paused = false;
    bool attaching = false;
};

// Whether the send button is enabled for this draft. A command still runs
// while a reply is pending; nothing goes while the agent is paused.
bool canSend(const ComposerLocks &locks, const QString &draft, int pickedTools, int waitingAttachments);

// What one send hands to the controller.
struct OutgoingMessage {
    QString text;
    QStringList attachments; // picture paths
    QStringList files;       // every attachment's path, pictures included
};

// The message made of the draft, the waiting attachments and whether a tool is
// chosen: a blank draft gets a stand-in sentence, and the uploaded files are
// named on a line of their own.
OutgoingMessage outgoingMessage(const QString &draft, const QList<ChatAttachment> &attached, bool toolChosen);

// The draft left after `sent` went out while the field went on changing: the
// sent text is taken out where the field still holds it, and whatever was
// typed around it stays. A draft that no longer holds the sent text is kept
// whole.
QString draftAfterSend(const QString &current, const QString &sent);

} // namespace halvo
