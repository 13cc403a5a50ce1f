#pragma once
#include "application/rules/ChatAttachment.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace halvo {

class AgentRuntime;
class PlatformChannels;

// Where attachments come from. The attach menu offers files and photos; the
// camera is there for hosts that have one.
enum class AttachSource { files, photos, camera };

// How many pictures one message may carry, and how large they may be together.
inline constexpr int maxPicturesPerMessage = 3;
inline constexpr qint64 maxPictureBytesPerMessage = 2'621'440; // 2.5 MiB
// The largest file one upload takes.
inline constexpr qint64 maxAttachmentBytes = 20'971'520; // 20 MiB

// A file the user picked. Only its place and its size on disk are known at
// first: the content is read when the file is uploaded, after its size passed
// the limit, so that picking a huge file never fills the memory.
struct PickedFile {
    QString name;
    QString path;
    qint64 size = 0; // on disk when it was picked

    // The file at `path`, named and measured as it is on disk now.
    static PickedFile at(const QString &path);
};

// Picks files for the chat. The app asks the host's file picker; tests hand in
// files of their own.
class AttachmentPicker {
public:
    virtual ~AttachmentPicker() = default;
    // The chosen files in the picker's order; empty when the user cancelled.
    // Throws when picking did not work (no access, no picker).
    virtual QCoro::Task<QList<PickedFile>> pick(AttachSource source) = 0;
};

// The host's file picker on the file-selector channel: it answers with paths
// only, so nothing is read while picking.
class HostAttachmentPicker : public AttachmentPicker {
public:
    explicit HostAttachmentPicker(PlatformChannels *channels);
    QCoro::Task<QList<PickedFile>> pick(AttachSource source) override;

private:
    PlatformChannels *_channels;
};

// Whether one more picture of `size` bytes may join the attachments waiting
// in the composer.
enum class PictureCheck { fits, tooMany, tooLarge };
PictureCheck checkPicture(const QList<ChatAttachment> &waiting, qint64 size);

// Uploads a picked file into the agent's "uploads" folder. Fails with an
// AgentRuntimeException: without a message when address or token is missing,
// the file cannot be read or the answer names no path; with the too-large
// sentence when the file has more than maxAttachmentBytes on disk or changed
// its size since it was measured; with the service's text as it comes when
// the service refuses the upload.
QCoro::Task<ChatAttachment> uploadAttachment(std::shared_ptr<const AgentRuntime> service, QString agentId,
                                             std::optional<QUrl> serviceAddress, PickedFile file,
                                             std::optional<QString> token);

} // namespace halvo
