/*
 * Drives the "what's new" sheet against a temporary app folder and a replaceable source for the
 * installed version. Tests that expect a sheet start the call without waiting, let the event loop
 * turn until the sheet appears, click its close button and then wait for the call to end. Two
 * pieces of state outlive a call: the marker file in the folder and the per-run check, and
 * resetting the latter stands for a new start of the app.
 */
#include "design/BottomSheet.h"
#include "design/WhatsNew.h"
#include "support/ControllerFixture.h"
#include "support/TempAppFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Searches the overlays open on the window by object name. Null means the sheet is not open, so
// the tests use it to check both presence and absence.
Overlay *openSheet(QWidget *window)
{
    for (Overlay *overlay : Overlay::openOverlays(window))
        if (overlay->objectName() == QLatin1String("whats-new-sheet"))
            return overlay;
    return nullptr;
}

} // namespace

class WhatsNewTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row too. The version source is process-wide and may hold a
    // lambda that refers to a finished test's locals, so it must be replaced before another test
    // asks for the version.
    void cleanup()
    {
        setInstalledVersionSource({});
        resetWhatsNewRun();
    }

    void sameReleaseCompares_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("same");
        QTest::newRow("patch with build number") << "1.1.5+12" << true;
        QTest::newRow("first patch") << "1.1.0" << true;
        QTest::newRow("build and revision") << "1.1.7+3-abc123" << true;
        QTest::newRow("next minor") << "1.2.0" << false;
        QTest::newRow("next major") << "2.1.2" << false;
        // As text, "1.10.0" begins with "1.1", so a plain prefix comparison would accept it. The
        // minor number is 10, not 1.
        QTest::newRow("minor as a longer number") << "1.10.0" << false;
        QTest::newRow("one part only") << "1" << false;
        // What follows the plus sign is build data. Without it just "1" is left, which has no
        // minor number to compare.
        QTest::newRow("build number hides the minor") << "1+1.1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void sameReleaseCompares()
    {
        QFETCH(QString, version);
        QFETCH(bool, same);
        QCOMPARE(sameRelease(version), same);
    }

    // Whether the sheet opens after an update, and what the marker holds after.
    void shownOncePerRelease_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("marker"); // empty: no marker file
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QByteArray>("markerAfter"); // empty: none written
        // The marker afterwards holds 1.1.2 although 1.1.5+12 is installed: it names the release
        // the sheet belongs to, not the installed version.
        QTest::newRow("update without marker") << "1.1.5+12" << QByteArray() << true << QByteArray("1.1.2");
        QTest::newRow("another release") << "1.2.0" << QByteArray() << false << QByteArray();
        // The trailing line break must not make the marker look different, and the file has to
        // stay as it was, byte for byte.
        QTest::newRow("seen, with line break") << "1.1.2" << QByteArray("1.1.2\n") << false
                                               << QByteArray("1.1.2\n");
        QTest::newRow("older marker is replaced") << "1.1.2" << QByteArray("1.0.9") << true << QByteArray("1.1.2");
    }
    void shownOncePerRelease()
    {
        QFETCH(QString, version);
        QFETCH(QByteArray, marker);
        QFETCH(bool, opens);
        QFETCH(QByteArray, markerAfter);
        TempAppFolder folder;
        if (!marker.isEmpty())
            folder.write(QStringLiteral("whats_new_seen"), marker);
        setInstalledVersionSource([version]() -> QCoro::Task<QString> { co_return version; });
        resetWhatsNewRun();
        QWidget window;
        window.resize(800, 700);
        window.show();

        // The call cannot simply be awaited here, because in the opening rows it ends after a
        // click that this same function has to make.
        auto outcome = start(showWhatsNewOnce(&window));
        if (opens) {
            QTRY_VERIFY(openSheet(&window));
            // The marker is written before the sheet shows.
            QCOMPARE(folder.read(QStringLiteral("whats_new_seen")), markerAfter);
            // The call stays pending while the sheet is open, so its caller can rely on the sheet
            // being closed once it ends.
            QVERIFY(!outcome->done);
            auto *close = openSheet(&window)->findChild<QAbstractButton *>(QStringLiteral("whats-new-close"));
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
        }
        QTRY_VERIFY(outcome->done);
        QVERIFY(!openSheet(&window));
        if (markerAfter.isEmpty())
            QVERIFY(!folder.exists(QStringLiteral("whats_new_seen")));
        else
            QCOMPARE(folder.read(QStringLiteral("whats_new_seen")), markerAfter);

        // The next start of the same release shows nothing.
        resetWhatsNewRun();
        // The folder is still the same one, so in the rows that opened the sheet the marker alone
        // now keeps it shut.
        auto again = start(showWhatsNewOnce(&window));
        QTRY_VERIFY(again->done);
        QVERIFY(!openSheet(&window));
    }

    // One check per run: a second call does not even ask for the version.
    void checkedOncePerRun()
    {
        TempAppFolder folder;
        int asked = 0;
        // The counter is captured by reference so that the test can read it afterwards. Version
        // 1.2.0 opens no sheet, so both awaits below can end without a click on the close button.
        setInstalledVersionSource([&asked]() -> QCoro::Task<QString> {
            ++asked;
            co_return QStringLiteral("1.2.0");
        });
        resetWhatsNewRun();
        QWidget window;
        await(showWhatsNewOnce(&window));
        await(showWhatsNewOnce(&window));
        QCOMPARE(asked, 1);
    }

    // An unreadable marker (here a folder in its place) ends the check quietly.
    void unreadableMarkerShowsNothing()
    {
        TempAppFolder folder;
        // A folder with the marker's name exists but cannot be read as a file. The version is one
        // that opens the sheet in other rows, so the marker is what stops it here.
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("whats_new_seen"))));
        setInstalledVersionSource([]() -> QCoro::Task<QString> { co_return QStringLiteral("1.1.2"); });
        resetWhatsNewRun();
        QWidget window;
        window.show();
        await(showWhatsNewOnce(&window));
        QVERIFY(!openSheet(&window));
    }

    // The profile pages open the sheet at any time, also after it was seen. It
    // is a narrower sheet than the others.
    void openedOnRequest()
    {
        QWidget window;
        window.resize(800, 700);
        window.show();
        auto outcome = start(showWhatsNew(&window));
        QTRY_VERIFY(openSheet(&window));
        auto *sheet = qobject_cast<BottomSheet *>(openSheet(&window));
        QVERIFY(sheet);
        // The window is 800 wide, so 560 is the panel's own width and not the window's.
        QCOMPARE(sheet->sheetPanel()->width(), 560);
        QTest::mouseClick(openSheet(&window)->findChild<QAbstractButton *>(QStringLiteral("whats-new-close")),
                          Qt::LeftButton);
        QTRY_VERIFY(outcome->done);
    }
};

HALVO_TEST(WhatsNewTest)
#include "WhatsNewTest.moc"
