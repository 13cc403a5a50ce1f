#pragma once
#include <QString>

namespace halvo {

// Registers the embedded Inter faces and the icon font with the font database.
// Safe to call more than once; later calls do nothing.
void loadAppFonts();

// "Inter" once the faces are registered.
QString appFontFamily();
// The family of the Material icons font.
QString iconFontFamily();

// The licence text of the app's font, as shipped with the app.
QString appFontLicence();

} // namespace halvo
