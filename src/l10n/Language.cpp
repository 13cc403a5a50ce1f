/*
 * Keeps the current language, German or English, and formats numbers and dates for it. A switch
 * goes through applyAppLocale, which reduces a locale to a supported code and then sets both
 * _locale, read by appLanguage(), and _current, read by isEnglish() and currentLocalizations().
 * The label functions choose a pattern by language and hand it to DateFormat, which walks it run
 * by run. Until the first switch the language is German.
 */
#include "l10n/Language.h"

#include <atomic>
#include <stdexcept>

namespace halvo {
namespace {

const AppLocalizationsDe germanTexts;
const AppLocalizationsEn englishTexts;

QLocale _locale(QLocale::German);
// Texts are also picked on worker threads (the workspace file is decoded on one).
std::atomic<const AppLocalizations *> _current = &germanTexts;

QString supportedCode(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::German:
        return QStringLiteral("de");
    case QLocale::English:
        return QStringLiteral("en");
    default:
        return {};
    }
}

// Pins the region as well as the language, so a system set to en_GB still gets United States
// separators and names; a code other than "en" gives German.
QLocale localeFor(const QString &code)
{
    return code == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                       : QLocale(QLocale::German, QLocale::Germany);
}

} // namespace

QLocale resolveAppLocale(const QString &preference, const QList<QLocale> &systemLocales)
{
    if (preference == QLatin1String("de") || preference == QLatin1String("en"))
        return QLocale(preference);
    // The first supported entry wins: fr_FR, en_GB, de_DE gives English. An empty or unknown
    // preference also ends up here.
    for (const QLocale &locale : systemLocales) {
        const QString code = supportedCode(locale);
        if (!code.isEmpty())
            return QLocale(code);
    }
    return QLocale(QStringLiteral("de"));
}

QList<QLocale> systemLocales()
{
    QList<QLocale> result;
    for (const QString &name : QLocale::system().uiLanguages())
        result << QLocale(name);
    if (result.isEmpty())
        result << QLocale::system();
    return result;
}

bool applyAppLocale(const QLocale &locale)
{
    // With no system locales to try, an unsupported locale resolves to German, so applying French
    // while English is current switches to German. It also means the lookup below gets "de" or
    // "en" and cannot throw.
    const QLocale resolved = resolveAppLocale(supportedCode(locale), {});
    // Compares codes, not locales: going from en_US to en_GB counts as no change.
    if (supportedCode(resolved) == supportedCode(_locale))
        return false;
    _locale = resolved;
    _current = &lookupAppLocalizations(resolved);
    return true;
}

QString appLanguage()
{
    return supportedCode(_locale);
}

bool isEnglish()
{
    return _current == &englishTexts;
}

const AppLocalizations &currentLocalizations()
{
    return *_current.load();
}

const AppLocalizations &lookupAppLocalizations(const QLocale &locale)
{
    const QString code = supportedCode(locale);
    if (code == QLatin1String("de"))
        return germanTexts;
    if (code == QLatin1String("en"))
        return englishTexts;
    throw std::invalid_argument("Unsupported locale: " + locale.name().toStdString());
}

QString languageName(const QString &code)
{
    // An empty or unknown code yields "Deutsch", the same fallback as for the locale itself.
    return resolveAppLocale(code, {}).language() == QLocale::English ? QStringLiteral("English")
                                                                    : QStringLiteral("Deutsch");
}

QString formatNumber(qint64 value)
{
    QLocale locale = localeFor(appLanguage());
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value);
}

DateFormat::DateFormat(QString pattern, QString language)
    : _pattern(std::move(pattern)), _language(std::move(language))
{
}

QString DateFormat::format(const QDateTime &time) const
{
    const QLocale locale = localeFor(_language);
    const QDate date = time.date();
    const QTime clock = time.time();
    QString out;
    const qsizetype n = _pattern.size();
    // No step in the loop header: each branch moves i past what it has consumed.
    for (qsizetype i = 0; i < n;) {
        const QChar c = _pattern[i];
        if (c == QLatin1Char('\'')) {
            // Quoted literal; two quotes in a row stand for one quote.
            ++i;
            if (i < n && _pattern[i] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                ++i;
                continue;
            }
            // Copies up to the closing quote, so 'o''clock' becomes o'clock. Without a closing
            // quote the rest of the pattern is literal.
            while (i < n) {
                if (_pattern[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && _pattern[i + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += _pattern[i++];
            }
            continue;
        }
        // The number of equal letters in a row sets the minimum width: March is "3" for M and "03"
        // for MM. Longer values are not cut, so day 15 stays "15" for a single d.
        qsizetype run = 1;
        while (i + run < n && _pattern[i + run] == c)
            ++run;
        i += run;
        auto padded = [&](int value) {
            return QString::number(value).rightJustified(int(run), QLatin1Char('0'));
        };
        switch (c.unicode()) {
        case 'd':
            out += padded(date.day());
            break;
        case 'M':
            if (run >= 4)
                out += locale.monthName(date.month(), QLocale::LongFormat);
            else if (run == 3)
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            else
                out += padded(date.month());
            break;
        case 'y':
            // The remainder is padded again, so 2005 gives "05" for yy.
            out += run == 2 ? padded(date.year() % 100) : padded(date.year());
            break;
        case 'E':
            out += locale.dayName(date.dayOfWeek(),
                                  run >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            break;
        case 'H':
            out += padded(clock.hour());
            break;
        case 'h': {
            const int h = clock.hour() % 12;
            // The 12-hour clock has no 0: hours 0 and 12 both show 12, and 13 shows 1.
            out += padded(h == 0 ? 12 : h);
            break;
        }
        case 'm':
            out += padded(clock.minute());
            break;
        case 's':
            out += padded(clock.second());
            break;
        case 'a':
            out += clock.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        default:
            out += QString(run, c);
        }
    }
    return out;
}

DateFormat dateFormat(const QString &pattern)
{
    // The language is fixed here, so a formatter kept across a switch goes on using the old one.
    return DateFormat(pattern, appLanguage());
}

QString timeLabel(const QDateTime &time)
{
    return dateFormat(isEnglish() ? QStringLiteral("h:mm a") : QStringLiteral("HH:mm")).format(time);
}

QString dateTimeLabel(const QDateTime &time)
{
    // 9 March 2025, 14:05 gives "3/9/2025 · 2:05 PM" or "09.03.2025 · 14:05 Uhr". The quotes
    // around Uhr matter, since its h would otherwise be replaced by the hour.
    return dateFormat(isEnglish() ? QStringLiteral("M/d/yyyy · h:mm a")
                                  : QStringLiteral("dd.MM.yyyy · HH:mm 'Uhr'"))
        .format(time);
}

QString dayMonth(const QDateTime &time)
{
    return dateFormat(isEnglish() ? QStringLiteral("M/d") : QStringLiteral("dd.MM.")).format(time);
}

} // namespace halvo
