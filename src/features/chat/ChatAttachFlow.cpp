// The chat page's attachments: the attach menu, picking, the picture limits
// and the uploads one after another.
#include "features/chat/ChatScreen.h"

#include "application/Detached.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/BottomSheet.h"
#include "design/CompactRow.h"
#include "design/SurfaceGroup.h"
#include "l10n/Language.h"

#include <QVBoxLayout>

namespace halvo {

void ChatScreen::_attachMenu()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    // The rows' callbacks are made before the sheet exists, so they share a holder that is filled
    // once it is open. The QPointer inside turns null when the sheet is deleted, and a late choice
    // then does nothing.
    auto holder = std::make_shared<QPointer<BottomSheet>>();
    auto choose = [holder](AttachSource source) {
        return [holder, source] {
            if (*holder)
                (*holder)->finish(int(source));
        };
    };
    auto *photos = new CompactRow(QStringLiteral("photo_library"),
                                  tx("Photo from library", "Foto aus der Mediathek"), std::nullopt,
                                  choose(AttachSource::photos));
    photos->setObjectName(QStringLiteral("attach-photos"));
    auto *files = new CompactRow(QStringLiteral("description"), tx("Choose file", "Datei auswählen"), std::nullopt,
                                 choose(AttachSource::files));
    files->setObjectName(QStringLiteral("attach-files"));
    column->addWidget(new CompactGroup({photos, files}, content));

    BottomSheet *sheet = BottomSheet::open(this, content, QStringLiteral("attach-sheet"));
    *holder = sheet;
    // The sheet closes first; then the picker opens.
    connect(sheet, &Overlay::finished, this, [this](const QVariant &value) {
        // A sheet that finishes without a value attaches nothing.
        if (value.isValid())
            startDetached(_attach(AttachSource(value.toInt())), "attaching files");
    });
}

// Picks files, then uploads them one by one and adds each finished one to _attached. The page can
// be closed or left at each wait, so members are used after one only once self has been checked.
QCoro::Task<void> ChatScreen::_attach(AttachSource source)
{
    QPointer<ChatScreen> self(this);
    // Made on first use and kept; a picker that is already set is used as it is.
    if (!_picker)
        _picker = std::make_shared<HostAttachmentPicker>(_app.channels);
    // This copy keeps the picker alive through the wait even if the page is destroyed.
    const std::shared_ptr<AttachmentPicker> picker = _picker;
    QList<PickedFile> picked;
    try {
        picked = co_await picker->pick(source);
    } catch (...) {
        if (self)
            _snack(tx("Picking did not work. Please check access to photos or camera in Settings.",
                      "Die Auswahl hat nicht geklappt. Bitte Zugriff auf Fotos oder Kamera in den Einstellungen "
                      "prüfen."));
        co_return;
    }
    // The order matters: isVisible may be called only when self shows that the page still exists.
    if (picked.isEmpty() || !self || !isVisible())
        co_return;

    // Address and token of this moment serve the whole run.
    const std::optional<std::pair<QUrl, QString>> server = _server();
    const std::optional<QUrl> address = server ? std::optional(server->first) : std::nullopt;
    const std::optional<QString> token = server ? std::optional(server->second) : std::nullopt;
    const std::shared_ptr<const AgentRuntime> service = _app.service;
    const QString agentId = _id;
    // Must be reset on every way out from here on, which is why errors are caught below instead of
    // leaving the function at once.
    _attaching = true;
    _refresh();

    // Holds an unexpected error until the page's state is reset.
    std::exception_ptr other;
    try {
        for (const PickedFile &file : std::as_const(picked)) {
            if (isPictureName(file.name)) {
                // Tested against what waits now, this run's uploads included.
                const PictureCheck check = checkPicture(_attached, file.size);
                if (check == PictureCheck::tooMany) {
                    _snack(tx("At most 3 pictures per message.", "Höchstens 3 Bilder pro Nachricht."));
                    // Ends the whole run, so files picked after this one are not uploaded either.
                    break;
                }
                if (check == PictureCheck::tooLarge) {
                    _snack(tx("The pictures of one message may be at most 2.5 MB together.",
                              "Die Bilder einer Nachricht dürfen zusammen höchstens 2,5 MB groß sein."));
                    // Skips this picture alone: a smaller one or another kind of file later in the
                    // list may still go through.
                    continue;
                }
            }
            const ChatAttachment attachment = co_await uploadAttachment(service, agentId, address, file, token);
            // Left meanwhile: the file stays on the service, but waits nowhere.
            if (!self || !isVisible())
                break;
            // Added as soon as its own upload is done, so a later failure leaves the earlier files
            // attached, and the next picture is checked against them.
            _attached.append(attachment);
            _refresh();
        }
    } catch (const AgentRuntimeException &failure) {
        // The service's own message is preferred, with a general text when it has none. The
        // failure ends the run, and nothing is shown if the page is gone.
        if (self)
            _snack(failure.message().value_or(
                tx("The upload did not work. Please try again.", "Das Hochladen hat nicht geklappt. Bitte erneut versuchen.")));
    } catch (...) {
        other = std::current_exception();
    }
    // Reached after a full run, an early break and a failure alike, so the page does not stay in
    // its attaching state.
    if (self) {
        _attaching = false;
        _refresh();
    }
    // Passed on only now, after the reset, to whoever runs this task.
    if (other)
        std::rethrow_exception(other);
}

} // namespace halvo
