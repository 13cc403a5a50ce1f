/*
 * Calls the host's plug-ins by channel name through the one PlatformChannels instance of the
 * process. The tests register into a local PluginRegistry and then invoke a method or read the
 * registration order; the channels close when the registry is destroyed, so one test's handlers do
 * not reach the next. The voice channels are driven with loaders written here, which count loads
 * and record calls in two shared variables. The built library is then opened directly, and a
 * registrar that only notes names shows which channels its entry opens.
 */
#include "plugins/Plugins.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include "BuildSettings.h"

#include <QLibrary>
#include <QProcess>
#include <QTest>

using namespace halvo;
using namespace halvo::host;
using namespace halvo::test;

class HostPluginsTest : public QObject {
    Q_OBJECT
private slots:
    void registersInFixedOrderAndUnregisters();
    void appVersion();
    // Qt Test pairs a slot with the slot of the same name plus _data: the data slot fills the
    // table, then the test runs once for each row.
    void unknownMethodsAreMissing_data();
    void unknownMethodsAreMissing();
    void urlOpenerRefuses_data();
    void urlOpenerRefuses();
    void voiceChannelsLoadTheirLibraryOnFirstCall();
    void voiceLibraryThatCannotLoadFailsTheCall();
    void voiceLibraryLiesBesideTheProgram();
};

namespace {

// What the voice library's entry opened, and how often it was loaded.
int voiceLoads = 0;
// One "key:method" entry per call, in call order, such as "SpeechOutputPlugin:speak". Like the
// counter it outlives a test, so the test that compares it clears it first.
QStringList voiceCalls;

// Has the signature of the library's real entry: it gets a plug-in key and a registrar and adds
// one channel. The channel name it gives is none of the real ones, so a call can arrive here only
// if the caller passes it on by handler and not by this name.
void fakeVoiceEntry(const char *key, PluginRegistrar *registrar)
{
    // The handler runs long after this function has returned, so it captures its own copy of the
    // key instead of the raw pointer.
    const QString plugin = QString::fromLatin1(key);
    registrar->addChannel(QStringLiteral("ignored"), [plugin](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
        voiceCalls << plugin + QLatin1Char(':') + method;
        // Answering with the key lets the test see which plug-in a call ended in, for example that
        // "listen" did not reach the speech output.
        co_return plugin;
    });
}

} // namespace

void HostPluginsTest::registersInFixedOrderAndUnregisters()
{
    {
        // The inner block ends the registry's life before the last check, which needs its
        // destructor to have run.
        PluginRegistry registry;
        registerGeneratedPlugins(registry);
        // Both lists must agree position by position: AppVersionPlugin is fifth here and its
        // channel is fifth below. A plug-in that is added or moved needs the same change in both.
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
    // The registry is gone now, and its destruction must have taken all nine channels out of the
    // shared instance.
    QVERIFY(PlatformChannels::instance().registrationOrder().isEmpty());
}

void HostPluginsTest::appVersion()
{
    PluginRegistry registry;
    registerGeneratedPlugins(registry);
    // await runs the channel's task to its end and hands back its result, here a map with the two
    // build values. They are compared with the build constants, so a new version number needs no
    // change in this test.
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
    // The same channel answers "getInfo" in the test above, so this row fails on the method name
    // alone.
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
    // Set only for this exception type; a different one leaves the test function and fails it. The
    // channels are registered first because a channel without a plug-in fails in the same way, and
    // then the test would say nothing about the method.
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
    // Neither this address nor the mail one has a host, yet both may be opened: a host is demanded
    // of web addresses only.
    QTest::newRow("app settings") << "app-settings:" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("app link") << "halvo://chat/a1" << false;
    // The scheme is an accepted one but the host between the slashes is empty, so checking the
    // scheme alone would let this through.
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
    // A refused address comes back as a plain false and not as an exception, so the caller has to
    // look at the result.
    QCOMPARE(opened, QVariant(false));
}

// The voice channels are open from the start, in their places among the
// others; each asks for the library at its first call (the real loader loads
// it once) and then passes every call on to its own plug-in.
void HostPluginsTest::voiceChannelsLoadTheirLibraryOnFirstCall()
{
    voiceLoads = 0;
    voiceCalls.clear();
    PluginRegistry registry;
    // Counts each time a channel asks for the library. Both channels get a copy of this loader,
    // and the count is shared because it lives outside the lambda.
    const VoiceLoader load = [] {
        ++voiceLoads;
        return VoiceEntry(&fakeVoiceEntry);
    };
    VoicePlugins::registerWith(registry.registrarFor(QStringLiteral("SpeechOutputPlugin")), "SpeechOutputPlugin", load);
    VoicePlugins::registerWith(registry.registrarFor(QStringLiteral("SpeechRecognitionPlugin")), "SpeechRecognitionPlugin",
                               load);
    const QStringList order{channels::speechOutput, channels::speechRecognition};
    QCOMPARE(PlatformChannels::instance().registrationOrder(), order);
    // Registering alone must not load anything; both channels are already open at this point.
    QCOMPARE(voiceLoads, 0);

    auto &channels = PlatformChannels::instance();
    QCOMPARE(await(channels.invokeMethod(QString::fromLatin1(channels::speechOutput), "speak", "hi")),
             QVariant(QStringLiteral("SpeechOutputPlugin")));
    QCOMPARE(await(channels.invokeMethod(QString::fromLatin1(channels::speechRecognition), "listen")),
             QVariant(QStringLiteral("SpeechRecognitionPlugin")));
    QCOMPARE(await(channels.invokeMethod(QString::fromLatin1(channels::speechOutput), "stop")),
             QVariant(QStringLiteral("SpeechOutputPlugin")));
    // Three calls but two loads: "stop" goes to the entry that "speak" had already brought in.
    QCOMPARE(voiceCalls, QStringList({"SpeechOutputPlugin:speak", "SpeechRecognitionPlugin:listen",
                                      "SpeechOutputPlugin:stop"}));
    // Once per channel, at its first call; the channels keep their places.
    QCOMPARE(voiceLoads, 2);
    QCOMPARE(channels.registrationOrder(), order);
}

// A library that cannot be loaded fails the call as a channel without a
// plug-in does, saying why; the next call tries again.
void HostPluginsTest::voiceLibraryThatCannotLoadFailsTheCall()
{
    // Declared before the registry, so it outlives the channel whose loader refers to it.
    int tries = 0;
    PluginRegistry registry;
    VoicePlugins::registerWith(registry.registrarFor(QStringLiteral("SpeechOutputPlugin")), "SpeechOutputPlugin",
                               [&tries]() -> VoiceEntry {
                                   ++tries;
                                   throw MissingPluginException(QStringLiteral("libHalvoVoice.so: not found"));
                               });
    // After call 1 tries is 1, after call 2 it is 2: a failed load is not remembered. The text is
    // fetched anew in each round, so the first failure cannot pass for the second.
    for (int call = 1; call <= 2; ++call) {
        QString failure;
        try {
            await(PlatformChannels::instance().invokeMethod(QString::fromLatin1(channels::speechOutput), "speak", "hi"));
        } catch (const MissingPluginException &e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, QStringLiteral("libHalvoVoice.so: not found"));
        QCOMPARE(tries, call);
    }
}

// The program looks for the voice library in its own folder first: the build
// puts it there, and its entry opens the real plug-ins' channels.
void HostPluginsTest::voiceLibraryLiesBesideTheProgram()
{
    QLibrary library(QStringLiteral(QT_TESTCASE_BUILDDIR "/../macos/Runner/libHalvoVoice.so"));
    // resolve loads the library if needed and gives null when the file or the symbol is not found;
    // errorString then says why. The cast is not checked by the compiler, so VoiceEntry must match
    // the exported function exactly.
    const auto entry = reinterpret_cast<VoiceEntry>(library.resolve("halvoRegisterVoicePlugin"));
    QVERIFY2(entry, qPrintable(library.errorString()));
    QStringList opened;
    QObject owner;
    // Keeps the channel names and drops the handlers, so nothing is opened in PlatformChannels and
    // no speech plug-in is called.
    PluginRegistrar sink(&owner, [&opened](const QString &name, PlatformChannels::Handler) { opened << name; });
    entry("SpeechOutputPlugin", &sink);
    entry("SpeechRecognitionPlugin", &sink);
    QCOMPARE(opened, QStringList({channels::speechOutput, channels::speechRecognition}));

    // The program itself needs none of the libraries behind them.
    QProcess readelf;
    // The -d option prints the dynamic section, which names the libraries the program itself asks
    // for at start, not those that they need in turn.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(QT_TESTCASE_BUILDDIR "/../macos/Runner/Halvo")});
    QVERIFY(readelf.waitForFinished(20000));
    const QString needed = QString::fromUtf8(readelf.readAllStandardOutput());
    // Shows that readelf really gave a list. With empty output the checks below would pass without
    // having looked at anything.
    QVERIFY2(needed.contains(QStringLiteral("libApp.so")), qPrintable(needed));
    for (const char *library : {"libHalvoVoice", "libQt6Multimedia", "libQt6TextToSpeech", "libpocketsphinx"})
        QVERIFY2(!needed.contains(QLatin1String(library)), library);
}

HALVO_TEST(HostPluginsTest)
#include "HostPluginsTest.moc"
