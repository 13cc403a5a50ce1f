#include "data/store/AppFolders.h"

#include <QStandardPaths>

namespace halvo {

namespace {
QString &folderOverride()
{
    static QString path;
    return path;
}
} // namespace

QString applicationSupportFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    // GenericDataLocation is ~/Library/Application Support on macOS and
    // ~/.local/share on Linux; AppDataLocation would add the organisation name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/halvo");
}

void setApplicationSupportFolderOverride(const QString &path)
{
    folderOverride() = path;
}

} // namespace halvo
