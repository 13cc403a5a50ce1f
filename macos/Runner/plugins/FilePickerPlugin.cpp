#include "plugins/Plugins.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QCoroSignal>

namespace halvo::host {

namespace {

const QString imageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp)");

// Opens a non-blocking dialog and completes with the chosen paths.
QCoro::Task<QStringList> choose(bool images, bool multiple)
{
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (images)
        dialog->setNameFilter(imageFilter);
    auto finished = qCoro(dialog.data(), &QFileDialog::finished);
    dialog->open();
    const int result = co_await std::move(finished);
    if (!dialog || result != QDialog::Accepted)
        co_return QStringList();
    co_return dialog->selectedFiles();
}

QCoro::Task<QVariant> pickFiles(QVariantMap arguments)
{
    const bool images = arguments.value(QStringLiteral("type")).toString() == QLatin1String("image");
    const bool multiple = arguments.value(QStringLiteral("allowMultiple"), true).toBool();
    const QStringList paths = co_await choose(images, multiple);
    QVariantList files;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PlatformException(QStringLiteral("read_failed"), file.errorString());
        files.append(QVariantMap{{QStringLiteral("name"), QFileInfo(path).fileName()},
                                 {QStringLiteral("bytes"), file.readAll()}});
    }
    co_return files;
}

QCoro::Task<QVariant> openFiles(QVariantMap arguments)
{
    const bool images = arguments.value(QStringLiteral("images")).toBool();
    co_return co_await choose(images, true);
}

} // namespace

void FilePickerPlugin::registerWith(PluginRegistrar registrar)
{
    registrar.addChannel(QString::fromLatin1(channels::filePicker),
                         [](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                             if (method != QLatin1String("pickFiles"))
                                 unknownMethod(QString::fromLatin1(channels::filePicker), method);
                             return pickFiles(arguments.toMap());
                         });
}

void FileSelectorPlugin::registerWith(PluginRegistrar registrar)
{
    registrar.addChannel(QString::fromLatin1(channels::fileSelector),
                         [](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                             if (method != QLatin1String("openFiles"))
                                 unknownMethod(QString::fromLatin1(channels::fileSelector), method);
                             return openFiles(arguments.toMap());
                         });
}

} // namespace halvo::host
