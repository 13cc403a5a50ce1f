#pragma once
#include <QString>

namespace halvo {

// The app's own folder "halvo" inside the platform's application-support
// folder (~/Library/Application Support/halvo on macOS, ~/.local/share/halvo
// on Linux). Nothing is created here.
QString applicationSupportFolder();

// Points applicationSupportFolder() somewhere else (tests use a temporary
// folder); an empty path restores the platform's folder.
void setApplicationSupportFolderOverride(const QString &path);

} // namespace halvo
