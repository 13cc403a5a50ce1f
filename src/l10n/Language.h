#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace halvo {

// The text object of a language. Only one text lives here; every other text is
// an English/German pair written where it is shown (see tx()).
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    virtual QString languageCode() const = 0;
    virtual QString call() const = 0;
};

class AppLocalizationsDe final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("de"); }
    QString call() const override { return QStringLiteral("Anrufen"); }
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("en"); }
    QString call() const override { return QStringLiteral("Call"); }
};

// Resolves the stored preference against the system's locales (in their order);
// German when nothing matches.
QLocale resolveAppLocale(const QString &preference, const QList<QLocale> &systemLocales);
// The system's preferred locales, in order.
QList<QLocale> systemLocales();

// Makes the locale current; true when the current language changed.
bool applyAppLocale(const QLocale &locale);

// "de" or "en"; also the "accept-language" of every service request.
QString appLanguage();
bool isEnglish();
const AppLocalizations &currentLocalizations();
// Throws std::invalid_argument for anything but "de" and "en".
const AppLocalizations &lookupAppLocalizations(const QLocale &locale);

// The name of a stored language choice in that language itself.
QString languageName(const QString &code);

// An integer with grouping separators in the current language.
QString formatNumber(qint64 value);

// A date formatter for a pattern of the common letters (d, M, y, H, h, m, s, a,
// E) with single-quoted literals, in the current language.
class DateFormat {
public:
    explicit DateFormat(QString pattern, QString language);
    QString format(const QDateTime &time) const;

private:
    QString _pattern;
    QString _language;
};

DateFormat dateFormat(const QString &pattern);
QString timeLabel(const QDateTime &time);
QString dateTimeLabel(const QDateTime &time);
QString dayMonth(const QDateTime &time);

// Picks the English or the German form of a user-facing text.
inline QString tx(const QString &english, const QString &german)
{
    return isEnglish() ? english : german;
}
inline QString tx(const char *english, const char *german)
{
    return QString::fromUtf8(isEnglish() ? english : german);
}

} // namespace halvo
