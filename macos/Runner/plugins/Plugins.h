#pragma once
#include "plugins/PluginRegistry.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace halvo::host {

// The host's plug-ins: thin layers over Qt that answer the app's channels.
// Each registers its channel with the registrar it is given; anything it keeps
// (dialogs, the speech engine, open documents) lives under the registrar's
// owner and is made on first use, so registering costs nothing at start.

// What a plug-in throws for a method it does not know: the same error the app
// gets for a channel that has no plug-in at all.
[[noreturn]] inline void unknownMethod(const QString &channel, const QString &method)
{
    throw MissingPluginException(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
}

// "pickFiles" {type: "any" | "image", allowMultiple: bool} -> a list of
// {name, bytes}, one per chosen file in the dialog's order; empty when cancelled.
struct FilePickerPlugin {
    static void registerWith(PluginRegistrar registrar);
};

// "openFiles" {images: bool} -> the paths of the chosen files; empty when
// cancelled.
struct FileSelectorPlugin {
    static void registerWith(PluginRegistrar registrar);
};

class AudioInput;
class SpeechEngine;

// "setLanguage" code -> whether a voice speaks it; "setSpeechRate" 0..1 (0.5
// is the normal pace); "awaitSpeakCompletion" bool; "speak" text -> true, once
// spoken when waiting is on (a failure is a PlatformException); "stop".
// Each utterance that "speak" starts ends with one message to the app:
// "speak.onComplete", "speak.onCancel" (stopped) or "speak.onError" message.
struct SpeechOutputPlugin {
    static void registerWith(PluginRegistrar registrar);
    // Speaking through another engine than the system's.
    static void registerWith(PluginRegistrar registrar, std::function<std::unique_ptr<SpeechEngine>()> makeEngine);
};

// The sign-in plug-ins the app never calls: every method is unknown.
struct SignInPlugin {
    static void registerWith(PluginRegistrar registrar, const QString &channel);
};

// "getInfo" -> {version, buildNumber} of this build.
struct AppVersionPlugin {
    static void registerWith(PluginRegistrar registrar);
};

// "open" path -> {id, pageCount}; "pageSize" {id, page} -> {width, height} in
// points; "render" {id, page, width, height} -> the page as PNG bytes;
// "close" id.
struct PdfRendererPlugin {
    static void registerWith(PluginRegistrar registrar);
};

// "initialize" locale id -> whether recognition can start (a missing model or
// microphone is reported as an error first); "listen" {partialResults,
// pauseFor, listenFor, localeId, ...} -> true once listening; "cancel" -> true.
// Results, statuses and errors go to the app on the channel.
struct SpeechRecognitionPlugin {
    static void registerWith(PluginRegistrar registrar);
    // Listening to something other than the microphone, a recording say.
    static void registerWith(PluginRegistrar registrar, std::function<std::unique_ptr<AudioInput>()> makeInput);
};

// The voice plug-ins above (speech output and recognition) are built into a
// library of their own, HalvoVoice, with the audio, speech and recognition
// libraries they need, so that a start does not wait for those to load. The
// program opens their channels at start and loads the library when one of
// them is first called; a library that cannot be loaded fails that call with
// a MissingPluginException naming why.
using VoiceEntry = void (*)(const char *pluginKey, PluginRegistrar *registrar);
using VoiceLoader = std::function<VoiceEntry()>;
// Finds the library and its entry, loading it once; throws MissingPluginException.
VoiceEntry loadVoiceLibrary();
struct VoicePlugins {
    // Opens the channel of "SpeechOutputPlugin" or "SpeechRecognitionPlugin"
    // (`pluginKey`), which passes its calls on to the plug-in once loaded.
    static void registerWith(PluginRegistrar registrar, const char *pluginKey, VoiceLoader load = &loadVoiceLibrary);
};

// "openUrl" text -> whether the system opened it. Only web, mail and the
// app-settings address are opened; anything else is refused.
struct UrlOpenerPlugin {
    static void registerWith(PluginRegistrar registrar);
};

// True for the addresses the URL opener hands to the system.
bool isOpenableUrl(const QUrl &url);

} // namespace halvo::host
