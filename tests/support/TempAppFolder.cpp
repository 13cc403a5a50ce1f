/*
 * Redirects the application-support folder to a temporary one while an object lives, and reads and
 * writes files in it by name. The constructor sets the redirection and the destructor clears it
 * with an empty string.
 */
#include "support/TempAppFolder.h"

#include "data/store/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace halvo::test {

TempAppFolder::TempAppFolder()
{
    // Checked before the redirection is set: a throwing constructor runs no destructor to clear
    // it.
    if (!_dir.isValid())
        throw std::runtime_error("could not create a temporary folder");
    setApplicationSupportFolderOverride(path());
}

TempAppFolder::~TempAppFolder()
{
    setApplicationSupportFolderOverride(QString());
}

QString TempAppFolder::path() const
{
    return _dir.path() + QStringLiteral("/halvo");
}

QByteArray TempAppFolder::read(const QString &name) const
{
    QFile file(filePath(name));
    // A missing file reads like an empty one; exists() tells them apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TempAppFolder::write(const QString &name, const QByteArray &bytes) const
{
    const QString target = filePath(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("could not write a test file");
}

bool TempAppFolder::exists(const QString &name) const
{
    return QFileInfo::exists(filePath(name));
}

} // namespace halvo::test
