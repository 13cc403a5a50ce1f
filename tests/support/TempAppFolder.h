#pragma once
#include <QString>
#include <QTemporaryDir>

namespace halvo::test {

// A fresh temporary folder that stands in for the app's application-support
// folder while the object lives: applicationSupportFolder() points to its
// "halvo" subfolder, which is not created (a first start finds nothing).
class TempAppFolder {
public:
    TempAppFolder();
    ~TempAppFolder();
    TempAppFolder(const TempAppFolder &) = delete;
    TempAppFolder &operator=(const TempAppFolder &) = delete;

    bool isValid() const { return _dir.isValid(); }
    // The stand-in for ".../halvo".
    QString path() const;
    QString filePath(const QString &name) const { return path() + QLatin1Char('/') + name; }
    QString workspaceFile() const { return filePath(QStringLiteral("workspace.json")); }

    // Helpers for checking what is on disk.
    QByteArray read(const QString &name) const;
    void write(const QString &name, const QByteArray &bytes) const; // creates the folder
    bool exists(const QString &name) const;

private:
    QTemporaryDir _dir;
};

} // namespace halvo::test
