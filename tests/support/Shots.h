#pragma once
#include <QString>

class QWidget;

namespace halvo::test {

// For looking at a screen while building it: with HALVO_SHOTS set in the
// environment, saves `window` in each combination of light and dark, English
// and German, at its current width, as
// <HALVO_TEST_OUTPUT or the temp folder>/shots/<name>-<width>-<light|dark>-<en|de>.png,
// then puts the light theme and the earlier language back. Does nothing
// otherwise (or without a window), so tests may leave their calls in.
void saveShots(QWidget *window, const QString &name);

} // namespace halvo::test
