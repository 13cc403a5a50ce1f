#include "plugins/Plugins.h"

#include "design/OverlayCompletion.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace halvo::host {

namespace {

const QString imageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp)");

// Opens a window-modal dialog without blocking and completes with the paths
// the user chose, once the user has chosen: none when the dialog was
// cancelled or went away unanswered. The wait is a completion that the
// dialog's end fills in: a signal awaiter is a temporary with a destructor
// inside a co_await, which g++ 12 ends too early, so the dialog's answer
// reached nobody and the call never ended.
QCoro::Task<QStringList> choose(bool images, bool multiple)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (images)
        dialog->setNameFilter(imageFilter);
    auto chosen = std::make_shared<OverlayCompletion>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
        chosen->finish(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    QObject::connect(dialog, &QObject::destroyed, [chosen] { chosen->finish(QStringList()); });
    dialog->open();
    auto waiting = awaitCompletion(chosen);
    const QVariant paths = co_await std::move(waiting);
    co_return paths.toStringList();
}

QCoro::Task<QVariant> pickFiles(QVariantMap arguments)
{
    const bool images = arguments.value(QStringLiteral("type")).toString() == QLatin1String("image");
    const bool multiple = arguments.value(QStringLiteral("allowMultiple"), true).toBool();
    auto choice = choose(images, multiple);
    const QStringList paths = co_await std::move(choice);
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
    auto choice = choose(images, true);
    co_return co_await std::move(choice);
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
