#pragma once
#include <QString>

namespace halvo {

// Registers the embedded Inter faces and the icon font with the font database.
// Safe to call more than once; later calls do nothing. Whatever shows text or
// icons calls it first (the root view does so before its first page with text).
void loadAppFonts();

// The family of the app's text, "Inter"; naming it registers nothing.
QString appFontFamily();
// The family of the Material icons font.
QString iconFontFamily();

// The licence text of the app's font, as shipped with the app.
QString appFontLicence();

} // namespace halvo
