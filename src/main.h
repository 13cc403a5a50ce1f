#pragma once
#include <QString>

class QWidget;

namespace halvo {

// The app's entry. The host program calls it once, with the application object
// created and the view that the app draws into (the main window's content). It
// registers the font's licence and builds the root view inside the app-wide
// provider scope; nothing is loaded or awaited before the root view runs.
// `link` is a link the platform handed over at start (may be empty).
void halvoMain(QWidget *view, const QString &link = {});

} // namespace halvo
