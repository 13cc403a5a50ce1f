/*
 * Grabs one widget four times, in two themes by two languages, and writes each picture to disk.
 * Theme and language belong to the whole application, so the order matters: set both, put the
 * texts in again, let pending events run, and only then grab.
 */
#include "support/Shots.h"

#include "design/TextBinding.h"
#include "design/Theme.h"
#include "l10n/Language.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QWidget>

namespace halvo::test {

void saveShots(QWidget *window, const QString &name)
{
    if (qEnvironmentVariableIsEmpty("HALVO_SHOTS") || !window)
        return;
    const QString folder = qEnvironmentVariable("HALVO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(folder);
    // Read before the loops, since they change the language that the last lines put back.
    const QString before = appLanguage();
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyTheme(halvoTheme(brightness));
        for (const char *language : {"en", "de"}) {
            applyAppLocale(QLocale(QString::fromLatin1(language)));
            reapplyTexts();
            QApplication::processEvents();
            window->grab().save(QStringLiteral("%1/%2-%3-%4-%5.png")
                                    .arg(folder, name)
                                    .arg(window->width())
                                    .arg(brightness == Brightness::dark ? "dark" : "light", language));
        }
    }
    applyTheme(halvoTheme(Brightness::light));
    applyAppLocale(QLocale(before));
    reapplyTexts();
}

} // namespace halvo::test
