#pragma once
#include "l10n/Language.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace halvo::test {

// Runs a test case, or the life of a fixture, in one app language and puts
// the earlier one back afterwards, also when a check fails half-way. The app
// starts in German. A class whose every case reads English derives from
// EnglishTest; a screen fixture takes its language; a single case holds one:
//
//     const LanguageScope inLanguage(language);
//
// Without a language (null) it leaves the language alone.
class LanguageScope {
public:
    explicit LanguageScope(const char *language)
    {
        if (language)
            _switch(QString::fromLatin1(language));
    }
    explicit LanguageScope(const QString &language) { _switch(language); }
    ~LanguageScope()
    {
        if (_before)
            applyAppLocale(QLocale(*_before));
    }
    LanguageScope(const LanguageScope &) = delete;
    LanguageScope &operator=(const LanguageScope &) = delete;

protected:
    // Another language within the scope; the one from before the scope still
    // comes back at its end.
    void _switch(const QString &language)
    {
        if (!_before)
            _before = appLanguage();
        applyAppLocale(QLocale(language));
    }

private:

    std::optional<QString> _before;
};

} // namespace halvo::test
