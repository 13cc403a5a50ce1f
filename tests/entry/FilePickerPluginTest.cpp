// The host's file pickers with the real dialog (Qt's own, not the desktop's),
// driven by keys as a user would: the call waits for the user's choice, gives
// what was picked, and nothing when the dialog is cancelled.
#include "plugins/Plugins.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace halvo;
using namespace halvo::host;

namespace {

// A channel call that runs on while the test drives the dialog.
struct PendingCall {
    bool done = false;
    QVariant value;
    QString failure;
};

// Starts the call and returns at once, while the caller still has to drive the dialog that the
// call waits for. The state is shared between the caller and the coroutine, so it stays valid
// whichever of them finishes first.
std::shared_ptr<PendingCall> startCall(const char *channel, const QString &method, const QVariant &arguments)
{
    auto call = std::make_shared<PendingCall>();
    auto task = PlatformChannels::instance().invokeMethod(QString::fromLatin1(channel), method, arguments);
    // The task and the state come in as parameters because a coroutine keeps its parameters in its
    // own frame. Captures would live in the lambda object, which is gone at the end of this
    // statement while the coroutine may still be suspended.
    [](QCoro::Task<QVariant> inner, std::shared_ptr<PendingCall> out) -> QCoro::Task<void> {
        try {
            out->value = co_await std::move(inner);
        } catch (const std::exception &failure) {
            out->failure = QString::fromUtf8(failure.what());
        }
        // Set last and on both paths, so whoever sees it true can read the value or the failure.
        out->done = true;
    }(std::move(task), call);
    return call;
}

// Gives null when no file dialog is visible. Hidden dialogs are passed over, which lets the loop
// in cleanup() end once each one has been rejected.
QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so every row gets its own folder and
// registry.
class FilePickerPluginTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void waitsForTheUsersChoice_data();
    void waitsForTheUsersChoice();

private:
    std::unique_ptr<PluginRegistry> _registry;
    std::unique_ptr<QTemporaryDir> _folder;
};

void FilePickerPluginTest::init()
{
    // The offscreen platform has no desktop dialog; this makes sure of it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());
    // The length of 16 takes in the terminating zero after the 15 characters of the literal, so
    // the picture's content ends in a zero byte that must also come back from the picker.
    for (const auto &[name, bytes] : {std::pair{"notes.txt", QByteArray("Some notes.\n")},
                                      std::pair{"photo.png", QByteArray("\x89PNG not really", 16)}}) {
        QFile file(_folder->filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    _registry = std::make_unique<PluginRegistry>();
    FilePickerPlugin::registerWith(_registry->registrarFor(QStringLiteral("FilePickerPlugin")));
    FileSelectorPlugin::registerWith(_registry->registrarFor(QStringLiteral("FileSelectorPlugin")));
}

void FilePickerPluginTest::cleanup()
{
    // A check that fails midway leaves the test function with its dialog still open, and that
    // dialog would be found by the next row.
    while (QFileDialog *dialog = shownDialog())
        dialog->reject();
    _registry.reset();
    _folder.reset();
    // The attribute belongs to the whole application, so it is put back for the other tests.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
}

void FilePickerPluginTest::waitsForTheUsersChoice_data()
{
    QTest::addColumn<QByteArray>("channel");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("arguments");
    // What the user types into the file name field; empty: Escape instead.
    QTest::addColumn<QString>("typed");
    // The names of the files the call gives, in order.
    QTest::addColumn<QStringList>("picked");

    const QVariantMap any{{"images", false}};
    QTest::newRow("selector, one file") << QByteArray(channels::fileSelector) << "openFiles" << any << "notes.txt"
                                        << QStringList{"notes.txt"};
    // Quoted names are read as separate files. The answer keeps the typed order, with the photo
    // first although the notes come first by name.
    QTest::newRow("selector, two files") << QByteArray(channels::fileSelector) << "openFiles" << any
                                         << "\"photo.png\" \"notes.txt\"" << QStringList{"photo.png", "notes.txt"};
    QTest::newRow("selector, pictures") << QByteArray(channels::fileSelector) << "openFiles"
                                        << QVariantMap{{"images", true}} << "photo.png" << QStringList{"photo.png"};
    // Cancelling is an answer like any other: an empty list and no failure.
    QTest::newRow("selector, cancelled") << QByteArray(channels::fileSelector) << "openFiles" << any << QString()
                                         << QStringList();
    QTest::newRow("picker, one file") << QByteArray(channels::filePicker) << "pickFiles"
                                      << QVariantMap{{"type", "any"}, {"allowMultiple", false}} << "notes.txt"
                                      << QStringList{"notes.txt"};
    // The arguments leave out allowMultiple, and both files are still expected.
    QTest::newRow("picker, two pictures") << QByteArray(channels::filePicker) << "pickFiles"
                                          << QVariantMap{{"type", "image"}} << "\"photo.png\" \"notes.txt\""
                                          << QStringList{"photo.png", "notes.txt"};
    QTest::newRow("picker, cancelled") << QByteArray(channels::filePicker) << "pickFiles"
                                       << QVariantMap{{"type", "any"}} << QString() << QStringList();
}

void FilePickerPluginTest::waitsForTheUsersChoice()
{
    QFETCH(QByteArray, channel);
    QFETCH(QString, method);
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, typed);
    QFETCH(QStringList, picked);

    const auto call = startCall(channel.constData(), method, arguments);
    QTRY_VERIFY(shownDialog());
    // Becomes null when the dialog is deleted, which the test waits for further down.
    QPointer<QFileDialog> dialog = shownDialog();
    // Looking around the dialog takes as long as the user likes: no answer yet.
    QTest::qWait(50);
    QVERIFY2(!call->done, qPrintable(call->failure));

    // The typed names carry no folder, so the dialog must be in the test's folder before they are
    // entered.
    dialog->setDirectory(_folder->path());
    // This is the object name inside Qt's own dialog. A desktop dialog has no such child, which is
    // why init() turns those off.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    if (typed.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        QTest::keyClicks(name, typed);
        QTest::keyClick(name, Qt::Key_Return);
    }
    QTRY_VERIFY(call->done);
    QVERIFY2(call->failure.isEmpty(), qPrintable(call->failure));
    // The deletion may come a turn of the event loop after the answer, so it is waited for rather
    // than checked at once.
    QTRY_VERIFY(!dialog);

    // The two methods answer in different shapes: openFiles gives full paths, pickFiles gives a
    // map with the name and the content of each file.
    if (method == QLatin1String("openFiles")) {
        QStringList expected;
        for (const QString &file : std::as_const(picked))
            expected << QDir(_folder->path()).filePath(file);
        QCOMPARE(call->value.toStringList(), expected);
        return;
    }
    const QVariantList files = call->value.toList();
    // Compared before the loop, which indexes the expected names by the position in the answer.
    // After a cancel both sizes are 0 and the loop does not run.
    QCOMPARE(files.size(), picked.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QVariantMap file = files[i].toMap();
        QCOMPARE(file.value("name").toString(), picked[i]);
        QFile original(_folder->filePath(picked[i]));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(file.value("bytes").toByteArray(), original.readAll());
    }
}

HALVO_TEST(FilePickerPluginTest)
#include "FilePickerPluginTest.moc"
