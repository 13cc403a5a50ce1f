// The chat page's composer: what enables sending, the send itself with its
// one-time consent, and the full-screen composer.
#include "features/chat/ChatScreen.h"

#include "BuildSettings.h"
#include "application/Detached.h"
#include "application/TurnOperations.h"
#include "application/SettingsOperations.h"
#include "application/WorkspaceController.h"
#include "application/rules/ComposerRules.h"
#include "design/DialogOverlay.h"
#include "design/HalvoStyle.h"
#include "design/RunAction.h"
#include "features/chat/ChatComposer.h"
#include "features/chat/FullScreenComposer.h"
#include "l10n/Language.h"

#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace halvo {

namespace {

// The privacy page's address as the consent text names it: without a scheme.
QString privacyAddress()
{
    const QString address = QString::fromUtf8(build::privacyUrl);
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    return scheme < 0 ? address : address.mid(scheme + 3);
}

} // namespace

// The three checks build on each other: this one looks up the pause and pending state, the next
// takes them from the caller and adds the composer's draft, and _canSendDraft also takes the
// draft, which the full-screen composer needs for its own field.
bool ChatScreen::_canSend() const
{
    return _canSendWith(_paused(), _hasPending());
}

bool ChatScreen::_canSendWith(bool paused, bool hasPending) const
{
    return _composer && _canSendDraft(_composer->draft(), paused, hasPending);
}

bool ChatScreen::_canSendDraft(const QString &draft, bool paused, bool hasPending) const
{
    // Filled anew on each call, so the flags held by the page are those of this moment.
    ComposerLocks locks;
    locks.sending = _sending;
    locks.preparing = _preparing;
    locks.hasPending = hasPending;
    locks.contextBusy = _contextBusy;
    locks.paused = paused;
    locks.attaching = _attaching;
    return canSend(locks, draft, int(_pickedTools.size()), int(_attached.size()));
}

void ChatScreen::addAttachment(const ChatAttachment &attachment)
{
    _attached << attachment;
    _refresh();
}

void ChatScreen::_draftEdited()
{
    // A draft that turns into a command closes an open tool menu, so that the
    // command menu can take its place.
    if (!_menuMode.isEmpty() && _composer->draft().trimmed().startsWith(u'/'))
        _menuMode.clear();
    _refresh();
}

// Sends the draft in a fixed order: commands branch off first, then consent is obtained, then the
// message is put together and the composer locked. After each wait the page may be gone, so self
// is tested before any member is used.
QCoro::Task<void> ChatScreen::_send()
{
    QPointer<ChatScreen> self(this);
    if (!_composer || _sending)
        co_return;
    const QString draft = _composer->draft();
    // For a guest a text that looks like a command goes on as an ordinary message.
    if (!_guest() && isCommandInput(draft)) {
        co_await _runCommand(draft);
        co_return;
    }
    const bool consented = co_await _consented();
    if (!consented || !self)
        co_return;

    // Copies, because both lists may change while the message is on its way; after sending they
    // tell which entries went out.
    const QList<ChatAttachment> attached = _attached;
    const QStringList tools = _pickedTools;
    const OutgoingMessage message = outgoingMessage(draft, attached, !tools.isEmpty());
    // Set only after consent, so a declined dialog leaves no lock to undo.
    _sending = true;
    _refresh();

    ControllerCall action = [id = _id, message, tools](WorkspaceController &workspace) -> QCoro::Task<void> {
        co_await TurnOperations::of(workspace).sendMessage(id, message.text, tools, message.attachments, message.files);
    };
    const bool sent = co_await runAction(this, _app.workspace, std::move(action));
    if (!self)
        co_return;
    // If sending failed, the draft, tools and files all stay for another try.
    if (sent) {
        // Only what went out leaves the field: text typed while the reply
        // streamed stays, as do tools and files added meanwhile.
        _composer->setDraft(draftAfterSend(_composer->draft(), draft));
        for (const QString &tool : tools)
            _pickedTools.removeOne(tool);
        for (const ChatAttachment &attachment : attached)
            _attached.removeOne(attachment);
        _menuMode.clear();
    }
    // Released after success and failure alike.
    _sending = false;
    _refresh();
}

// Tells whether the message may go to the AI provider. Consent already stored in the workspace
// answers at once; otherwise the user is asked. No workspace counts as no consent.
QCoro::Task<bool> ChatScreen::_consented()
{
    QPointer<ChatScreen> self(this);
    const std::optional<Workspace> workspace = _workspace();
    if (!workspace)
        co_return false;
    if (workspace->aiConsent())
        co_return true;
    const QString text =
        tx("Your messages, images and files, as well as content an agent fetches for you (for example mails, events "
           "or web pages), are sent to an AI provider to answer: Amazon Web Services (Amazon Bedrock) in Frankfurt. "
           "They are not used for advertising or training. Details in the privacy policy: ",
           "Deine Nachrichten, Bilder und Dateien sowie Inhalte, die ein Agent für dich abruft (zum Beispiel Mails, "
           "Termine oder Webseiten), werden zur Beantwortung an einen KI-Anbieter übermittelt: Amazon Web Services "
           "(Amazon Bedrock) in Frankfurt. Sie werden nicht für Werbung oder zum Training verwendet. Details in der "
           "Datenschutzerklärung: ")
        + privacyAddress();
    Confirmation ask;
    ask.title = tx("AI processing", "KI-Verarbeitung");
    ask.text = text;
    ask.action = tx("Agree", "Zustimmen");
    ask.cancel = tx("Don't agree", "Nicht zustimmen");
    ask.filled = true;
    ask.blocked = true;
    ask.dialogKey = QStringLiteral("ai-consent");
    ask.cancelKey = QStringLiteral("ai-consent-decline");
    ask.actionKey = QStringLiteral("ai-consent-agree");
    const bool agreed = co_await confirmAction(this, std::move(ask));
    // self is tested first, because _app below is a member of the page, which may have closed
    // while the dialog was open.
    if (!self || !agreed)
        co_return false;
    QPointer<WorkspaceController> controller = _app.workspace;
    if (!controller)
        co_return false;
    // The answer is true only once this call has finished. If it throws, _send ends too, before it
    // has locked anything.
    co_await SettingsOperations::of(*controller).acceptAiConsent();
    co_return true;
}

// Opens the large input page over the chat and, if it closes with the result true, sends the
// draft.
QCoro::Task<void> ChatScreen::_fullScreenComposer()
{
    QPointer<ChatScreen> self(this);
    const std::optional<Agent> agent = _agent();
    if (!agent || !_composer)
        co_return;
    // The send button judges by the pause and pending state of the moment
    // the page opened.
    const bool paused = _paused();
    const bool hasPending = _hasPending();
    // Only the two captured values are fixed; the other locks and the tools and files are read
    // from the page at each call. Once the page is gone the answer is false.
    auto canSendNow = [self, paused, hasPending](const QString &draft) {
        return self && self->_canSendDraft(draft, paused, hasPending);
    };
    const double scale = _workspace() ? _workspace()->chatTextScale() : 1.0;
    auto *page = new FullScreenComposer(this, agent->name(), _composer->draft(), scale, canSendNow);
    // One draft in two fields: each follows the other's changes.
    connect(page, &FullScreenComposer::draftEdited, this, [this](const QString &draft) {
        if (_composer)
            _composer->setDraft(draft);
    });
    // Bound to the full-screen page as receiver, so the connection ends when that page is
    // destroyed.
    connect(_composer, &ChatComposer::draftEdited, page, [this, page] {
        if (_composer)
            page->setDraft(_composer->draft());
    });
    page->open();
    const QVariant result = co_await page->result();
    if (!self)
        co_return;
    _refresh();
    // _send takes its text from the composer, which already holds the full-screen draft through
    // the connection above.
    if (result == QVariant(true))
        co_await _send();
}

} // namespace halvo
