#include "plugins/Plugins.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include "BuildSettings.h"

#include <QTest>

using namespace halvo;
using namespace halvo::host;
using namespace halvo::test;

class HostPluginsTest : public QObject {
    Q_OBJECT
private slots:
    void registersInFixedOrderAndUnregisters();
    void appVersion();
    void unknownMethodsAreMissing_data();
    void unknownMethodsAreMissing();
    void urlOpenerRefuses_data();
    void urlOpenerRefuses();
};

void HostPluginsTest::registersInFixedOrderAndUnregisters()
{
    {
        PluginRegistry registry;
        registerGeneratedPlugins(registry);
        QCOMPARE(registry.pluginKeys(),
                 QStringList({"FilePickerPlugin", "FileSelectorPlugin", "SpeechOutputPlugin", "GoogleSignInPlugin",
                              "AppVersionPlugin", "PdfRendererPlugin", "AppleSignInPlugin", "SpeechRecognitionPlugin",
                              "UrlOpenerPlugin"}));
        QCOMPARE(PlatformChannels::instance().registrationOrder(),
                 QStringList({channels::filePicker, channels::fileSelector, channels::speechOutput,
                              channels::googleSignIn, channels::appVersion, channels::pdfRenderer,
                              channels::appleSignIn, channels::speechRecognition, channels::urlOpener}));
        // The app's own device channel has no native side here.
        QVERIFY(!PlatformChannels::instance().hasHandler(QString::fromLatin1(channels::device)));
    }
    QVERIFY(PlatformChannels::instance().registrationOrder().isEmpty());
}

void HostPluginsTest::appVersion()
{
    PluginRegistry registry;
    registerGeneratedPlugins(registry);
    const QVariantMap info =
        await(PlatformChannels::instance().invokeMethod(QString::fromLatin1(channels::appVersion), "getInfo")).toMap();
    QCOMPARE(info.value("version").toString(), QString::fromUtf8(build::appVersion));
    QCOMPARE(info.value("buildNumber").toString(), QString::fromUtf8(build::buildNumber));
}

void HostPluginsTest::unknownMethodsAreMissing_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("method");

    QTest::newRow("google sign-in") << QString::fromLatin1(channels::googleSignIn) << "signIn";
    QTest::newRow("apple sign-in") << QString::fromLatin1(channels::appleSignIn) << "getAppleIDCredential";
    QTest::newRow("app version") << QString::fromLatin1(channels::appVersion) << "getVersion";
    QTest::newRow("pdf renderer") << QString::fromLatin1(channels::pdfRenderer) << "print";
    QTest::newRow("speech recognition") << QString::fromLatin1(channels::speechRecognition) << "stop";
}

void HostPluginsTest::unknownMethodsAreMissing()
{
    QFETCH(QString, channel);
    QFETCH(QString, method);
    PluginRegistry registry;
    registerGeneratedPlugins(registry);
    bool missing = false;
    try {
        await(PlatformChannels::instance().invokeMethod(channel, method));
    } catch (const MissingPluginException &) {
        missing = true;
    }
    QVERIFY(missing);
}

void HostPluginsTest::urlOpenerRefuses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openable");

    QTest::newRow("https") << "https://halvo.app/privacy" << true;
    QTest::newRow("http") << "http://192.168.1.20:8080/" << true;
    QTest::newRow("mail") << "mailto:ada@example.com" << true;
    QTest::newRow("app settings") << "app-settings:" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("app link") << "halvo://chat/a1" << false;
    QTest::newRow("web without host") << "https:///path" << false;
    QTest::newRow("other scheme") << "ftp://example.com/file" << false;
    QTest::newRow("relative") << "privacy.html" << false;
}

void HostPluginsTest::urlOpenerRefuses()
{
    QFETCH(QString, url);
    QFETCH(bool, openable);
    QCOMPARE(isOpenableUrl(QUrl(url, QUrl::StrictMode)), openable);
    if (openable)
        return; // opening would start the desktop's browser
    PluginRegistry registry;
    registerGeneratedPlugins(registry);
    const QVariant opened =
        await(PlatformChannels::instance().invokeMethod(QString::fromLatin1(channels::urlOpener), "openUrl", url));
    QCOMPARE(opened, QVariant(false));
}

HALVO_TEST(HostPluginsTest)
#include "HostPluginsTest.moc"
