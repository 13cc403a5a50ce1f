#pragma once
#include "domain/Enums.h"

#include <QList>
#include <QString>

namespace halvo {

// The appearance as the profile rows name it ("Like your device", "Light", "Dark").
QString appearanceValue(Appearance appearance);

// One choice of the app language: the stored code (empty: follow the device),
// its label and the view key of its row.
struct LanguageChoice {
    QString code;
    QString label;
    QString key;
};

// Follow the device (naming the language the device would give), German, English.
QList<LanguageChoice> languageChoices();

// The name of the language in use for a stored code: the code's own, or the
// app's current one when none is stored.
QString storedLanguageName(const QString &code);

// The view key of a chat text size's row ("chat-text-size-0.9375").
QString chatTextSizeKey(double factor);

} // namespace halvo
