#pragma once
#include <QString>

namespace halvo {

// A file already uploaded to the agent's "uploads" folder, waiting in the
// composer until the next message takes it along.
struct ChatAttachment {
    QString path;
    QString name;
    qint64 bytes = 0;

    friend bool operator==(const ChatAttachment &, const ChatAttachment &) = default;
};

// A name that ends with ".png", ".jpg", ".jpeg" or ".webp", in any case: such
// attachments go to the agent as pictures, the others as files.
bool isPictureName(const QString &name);

} // namespace halvo
