/*
 * Takes a file from the picker to an attachment stored on the server. Picking yields only name,
 * path and size; checkPicture weighs one more picture against those already waiting, and
 * uploadAttachment reads the content and sends it. The size noted while picking ties the steps
 * together: the upload compares it with the file on disk and with the bytes actually read, and
 * refuses a mismatch.
 */
#include "features/chat/ChatAttachments.h"

#include "application/clients/WorkspaceFileClient.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentRuntimeException.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QVariantMap>

namespace halvo {

namespace {

AgentRuntimeException tooLarge()
{
    return AgentRuntimeException(
        tx("The file is too large (at most 20 MB).", "Die Datei ist zu groß (höchstens 20 MB)."));
}

// The file's whole content, read only after its size on disk passed the
// limit. A file that grew or shrank since `expected` was measured is refused
// like one over the limit: what was checked is what goes out.
QByteArray readChecked(const PickedFile &file)
{
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly))
        throw AgentRuntimeException();
    const qint64 onDisk = source.size();
    if (onDisk > maxAttachmentBytes || file.size > maxAttachmentBytes)
        throw tooLarge();
    // One byte more than expected shows a file that is still growing.
    const QByteArray bytes = source.read(file.size + 1);
    if (source.error() != QFileDevice::NoError)
        throw AgentRuntimeException();
    // The first comparison covers the time from picking to opening, the second the time from
    // size() to the end of the read. Picked at 1000 bytes, up to 1001 are requested: a file that
    // grew meanwhile gives 1001, a truncated one fewer than 1000.
    if (onDisk != file.size || bytes.size() != file.size)
        throw tooLarge();
    return bytes;
}

} // namespace

PickedFile PickedFile::at(const QString &path)
{
    const QFileInfo info(path);
    // A path that no longer exists gives size 0 here, not an error; readChecked fails later when
    // it opens the file.
    return {info.fileName(), path, info.size()};
}

HostAttachmentPicker::HostAttachmentPicker(PlatformChannels *channels)
    : _channels(channels)
{
}

QCoro::Task<QList<PickedFile>> HostAttachmentPicker::pick(AttachSource source)
{
    // The host's picker has no camera.
    if (source == AttachSource::camera)
        throw PlatformException(QStringLiteral("no_camera"), QStringLiteral("There is no camera."));
    if (!_channels)
        throw PlatformException(QStringLiteral("no_picker"), QStringLiteral("There is no file picker."));
    const QVariantMap arguments{{QStringLiteral("images"), source == AttachSource::photos}};
    const QString channel = QString::fromLatin1(channels::fileSelector);
    const QVariant answer = co_await _channels->invokeMethod(channel, QStringLiteral("openFiles"), arguments);
    QList<PickedFile> files;
    // A null answer converts to an empty list, so it reads as a cancelled pick.
    for (const QString &path : answer.toStringList())
        files.append(PickedFile::at(path));
    co_return files;
}

PictureCheck checkPicture(const QList<ChatAttachment> &waiting, qint64 size)
{
    int count = 0;
    qint64 total = size;
    for (const ChatAttachment &attachment : waiting) {
        if (!isPictureName(attachment.name))
            continue;
        ++count;
        total += attachment.bytes;
    }
    // count leaves the new picture out, hence >=, while total started with its size, hence >. Two
    // waiting pictures of 1,000,000 bytes plus one of 621,440 make exactly 2,621,440 and still
    // fit.
    if (count >= maxPicturesPerMessage)
        return PictureCheck::tooMany;
    if (total > maxPictureBytesPerMessage)
        return PictureCheck::tooLarge;
    return PictureCheck::fits;
}

QCoro::Task<ChatAttachment> uploadAttachment(std::shared_ptr<const AgentRuntime> service, QString agentId,
                                             std::optional<QUrl> serviceAddress, PickedFile file,
                                             std::optional<QString> token)
{
    if (!service || !serviceAddress || !token || token->isEmpty())
        throw AgentRuntimeException();
    if (file.size > maxAttachmentBytes)
        throw tooLarge();
    QByteArray bytes = readChecked(file);
    // Taken before bytes is moved into the upload call and can no longer tell its size.
    const qint64 sent = bytes.size();
    const QJsonObject answer = co_await WorkspaceFileClient::upload(std::move(service), serviceAddress, *token,
                                                                    std::move(agentId), file.name, std::move(bytes));
    const QJsonValue path = answer.value(u"path");
    if (!path.isString() || path.toString().isEmpty())
        throw AgentRuntimeException();
    // Unlike the path, the name is optional: without a usable one the picked file's name stays.
    const QJsonValue name = answer.value(u"name");
    co_return ChatAttachment{path.toString(),
                             name.isString() && !name.toString().isEmpty() ? name.toString() : file.name, sent};
}

} // namespace halvo
