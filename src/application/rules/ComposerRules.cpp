/*
 * Makes the composer's decisions: its text sizes, whether a draft may go, what message it becomes
 * and what stays in the field afterwards. canSend judges the draft, outgoingMessage builds the
 * text and the path lists, and draftAfterSend takes the sent text out of a field that may have
 * changed meanwhile. The functions share no state and work on their arguments alone.
 */
#include "application/rules/ComposerRules.h"

#include "l10n/Language.h"

#include <QRegularExpression>

namespace halvo {

bool isPictureName(const QString &name)
{
    static const QRegularExpression picture(QStringLiteral("\\.(png|jpe?g|webp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return picture.match(name).hasMatch();
}

ComposerTextSize inlineComposerTextSize(double chatTextScale)
{
    return {16 * chatTextScale, 1.35};
}

ComposerTextSize fullScreenComposerTextSize(double chatTextScale)
{
    return {17 * chatTextScale, 1.4};
}

bool canSend(const ComposerLocks &locks, const QString &draft, int pickedTools, int waitingAttachments)
{
    const QString trimmed = draft.trimmed();
    if (locks.sending || locks.preparing)
        return false;
    // A pending reply is the one lock that lets a slash draft through; the others stop commands as
    // well.
    if (locks.hasPending && !trimmed.startsWith(u'/'))
        return false;
    if (locks.contextBusy || locks.paused || locks.attaching)
        return false;
    return !trimmed.isEmpty() || pickedTools > 0 || waitingAttachments > 0;
}

OutgoingMessage outgoingMessage(const QString &draft, const QList<ChatAttachment> &attached, bool toolChosen)
{
    OutgoingMessage out;
    QStringList documents;
    // Pictures go out as attachments, while other files are named in the text; `files` takes both.
    for (const ChatAttachment &attachment : attached) {
        if (isPictureName(attachment.name))
            out.attachments << attachment.path;
        else
            documents << attachment.path;
        out.files << attachment.path;
    }
    QString fileLine;
    if (!documents.isEmpty()) {
        const QString intro = documents.size() == 1
                                  ? tx("I uploaded this file:", "Ich habe diese Datei hochgeladen:")
                                  : tx("I uploaded these files:", "Ich habe diese Dateien hochgeladen:");
        fileLine = QStringLiteral("\n") + intro + QStringLiteral(" ") + documents.join(QStringLiteral(", "));
    }
    QString body;
    if (!draft.trimmed().isEmpty())
        body = draft;
    else if (!out.attachments.isEmpty())
        body = tx("Please look at the attached pictures.", "Sieh dir bitte die angehängten Bilder an.");
    else if (!documents.isEmpty())
        body.clear();
    else if (toolChosen)
        body = tx("Let's go.", "Leg los.");
    else
        body = draft;
    out.text = (body + fileLine).trimmed();
    return out;
}

QString draftAfterSend(const QString &current, const QString &sent)
{
    if (sent.isEmpty())
        return current;
    // The first occurrence counts. Sending "Hi" from "Hi there" leaves "there"; from "Oh Hi" it
    // leaves "Oh " with its blank, since only what followed a text at position 0 loses its lead.
    const qsizetype at = current.indexOf(sent);
    if (at < 0)
        return current;
    QString rest = current.left(at) + current.mid(at + sent.size());
    if (rest.trimmed().isEmpty())
        return {};
    if (at == 0) {
        // What followed the sent text begins the new draft: no blank lead.
        qsizetype lead = 0;
        while (lead < rest.size() && rest.at(lead).isSpace())
            ++lead;
        rest.remove(0, lead);
    }
    return rest;
}

} // namespace halvo
