/*
 * Tests the keychain store against a running Secret Service without touching the user's own
 * keyring. The first test launches this same program in a private D-Bus session, and the second,
 * run in that child, does the reading and writing. The child's printed result lines tell the
 * parent whether it passed, was skipped or failed. An environment variable marks the child, so in
 * a normal run the second test skips itself.
 */
#include "data/store/KeychainSecureStore.h"
#include "data/store/StoreException.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace halvo;

namespace {
const char *const childMarker = "HALVO_KEYCHAIN_CHILD";

bool waitForSecretService()
{
    return QTest::qWaitFor([] {
        // The interface is null when there is no connection to the session bus; that counts as not
        // ready yet.
        const auto *bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
    }, 5000);
}
} // namespace

// Runs against a real Secret Service: the test starts itself again inside a
// private D-Bus session with an unlocked keyring of its own.
class KeychainSecureStoreTest : public QObject {
    Q_OBJECT
private slots:
    void roundTripThroughSecretService()
    {
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (dbus.isEmpty() || keyring.isEmpty())
            QSKIP("dbus-run-session or gnome-keyring-daemon is not installed.");

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
        // Home, data and runtime directories all point into the temporary folder, so the keyring
        // daemon keeps its files there and they vanish with it.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // Removes the address of the user's own bus, which the child would otherwise inherit.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        QProcess child;
        child.setProcessEnvironment(env);
        // Error output is merged in, so the failure messages below show everything the child
        // printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The shell pipes a password to the daemon to unlock its keyring, then replaces itself
        // with this program, passed as $0, so the exit code is the test's own. The two are joined
        // by a semicolon: if the daemon fails to start, the child still runs and reports a skip.
        child.start(dbus, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("printf pass | %1 --unlock --components=secrets >/dev/null 2>&1; exec \"$0\" -class KeychainSecureStoreTest childRoundTrip")
                               .arg(keyring),
                           QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        if (output.contains("SKIP   : KeychainSecureStoreTest::childRoundTrip()"))
            QSKIP(qPrintable(QStringLiteral("The private Secret Service could not be started:\n") + QString::fromUtf8(output)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // The exit code is not enough, since it would also be 0 if the child had run no test at
        // all. The PASS line proves that the round trip took place.
        QVERIFY2(output.contains("PASS   : KeychainSecureStoreTest::childRoundTrip()"), output.constData());
    }

    // Only does anything inside the private session started above.
    void childRoundTrip()
    {
        if (!qEnvironmentVariableIsSet(childMarker))
            QSKIP("Runs only inside the private D-Bus session.");
        if (!waitForSecretService())
            QSKIP("No Secret Service appeared on the private session bus.");

        const auto opened = QCoro::waitFor(openSystemSecureStore(QStringLiteral("halvo-test")));
        // Makes sure that the system store opened here is the keychain one and not another
        // implementation.
        QVERIFY(dynamic_cast<KeychainSecureStore *>(opened.get()));

        KeychainSecureStore store(QStringLiteral("halvo-test"));
        const QString key = QStringLiteral("workspace-token");
        // A key that was never written reads as an empty optional, not as an empty string or an
        // error.
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>());
        // The accented letter shows that text outside ASCII survives the way to the service and
        // back.
        QCoro::waitFor(store.write(key, QStringLiteral("sécret-1")));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>(QStringLiteral("sécret-1")));
        // Writing to an existing key replaces its value, as the next read shows.
        QCoro::waitFor(store.write(key, QStringLiteral("secret-2")));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>(QStringLiteral("secret-2")));
        QCoro::waitFor(store.remove(key));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>());
        // Removing what is not there is not an error.
        QCoro::waitFor(store.remove(key));
    }
};

HALVO_TEST(KeychainSecureStoreTest)
#include "KeychainSecureStoreTest.moc"
