/*
 * Supplies the labels and row keys for the profile's choices of appearance, language and chat text
 * size.
 */
#include "application/rules/ProfileChoices.h"

#include "l10n/Language.h"

namespace halvo {

QString appearanceValue(Appearance appearance)
{
    switch (appearance) {
    case Appearance::light:
        return tx("Light", "Hell");
    case Appearance::dark:
        return tx("Dark", "Dunkel");
    // Leaves the switch for the shared return below, which also catches a value outside the enum.
    case Appearance::system:
        break;
    }
    return tx("Like your device", "Wie dein Gerät");
}

QList<LanguageChoice> languageChoices()
{
    // An empty code stands for no stored choice, so the device's locales decide. Anything but
    // English is named as German.
    const bool deviceEnglish = resolveAppLocale(QString(), systemLocales()).language() == QLocale::English;
    const QString device = languageName(deviceEnglish ? QStringLiteral("en") : QStringLiteral("de"));
    return {
        {QString(), tx("Like my device (%1)", "Wie mein Gerät (%1)").arg(device), QStringLiteral("language-device")},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("language-de")},
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("language-en")},
    };
}

QString storedLanguageName(const QString &code)
{
    return languageName(code.isEmpty() ? appLanguage() : code);
}

QString chatTextSizeKey(double factor)
{
    // Four decimals, then the closing zeros go, but one stays after the point: 1 is written
    // "1.0000" and ends as "1.0", while 0.9375 keeps all its digits.
    QString written = QString::number(factor, 'f', 4);
    while (written.endsWith(QLatin1Char('0')) && !written.endsWith(QLatin1String(".0")))
        written.chop(1);
    return QStringLiteral("chat-text-size-") + written;
}

} // namespace halvo
