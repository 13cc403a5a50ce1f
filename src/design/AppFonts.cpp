/*
 * Registers the embedded text and icon fonts once and remembers the family names that the font
 * database reports for them. Both names live in one static LoadedFonts: loadAppFonts() fills it,
 * and the two family getters read it, returning the built-in defaults until then.
 */
#include "design/AppFonts.h"

#include <QFile>
#include <QResource>
#include <QFontDatabase>

namespace halvo {

namespace {

struct LoadedFonts {
    QString text = QStringLiteral("Inter");
    QString icons = QStringLiteral("Material Icons");
};

// The font files are stored uncompressed in the program, so they are handed
// over where they lie instead of being read into memory first.
int addFont(const QString &path)
{
    const QResource resource(path);
    // data() of a compressed resource would be the packed bytes, so such a file, or one that is
    // not found, goes by its path instead.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFont(path);
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
}

LoadedFonts &fonts()
{
    static LoadedFonts loaded;
    return loaded;
}

} // namespace

void loadAppFonts()
{
    // The initialiser of a static local runs once, which is what makes later calls do nothing.
    static const bool registered = [] {
        LoadedFonts &result = fonts();
        static const char *const faces[] = {
            "Regular", "Italic", "Medium", "SemiBold", "SemiBoldItalic", "Bold", "BoldItalic", "ExtraBold",
        };
        for (const char *face : faces) {
            const int id = addFont(QStringLiteral(":/assets/fonts/Inter-%1.otf").arg(QLatin1String(face)));
            // A failed load gives an empty list, so the name set before stays; otherwise the last
            // face that loads decides it.
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                result.text = families.first();
        }
        const int iconId = addFont(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        const QStringList iconFamilies = QFontDatabase::applicationFontFamilies(iconId);
        if (!iconFamilies.isEmpty())
            result.icons = iconFamilies.first();
        return true;
    }();
    Q_UNUSED(registered);
}

QString appFontFamily() { return fonts().text; }

QString iconFontFamily() { return fonts().icons; }

QString appFontLicence()
{
    QFile file(QStringLiteral(":/assets/fonts/OFL.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace halvo
