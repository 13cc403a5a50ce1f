#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace halvo;
using namespace halvo::test;

// The bound texts a page reports: what each binding gives and what its slot
// shows, so that a slot set behind its binding's back is found.
class TextBindingTest : public QObject {
    Q_OBJECT
private slots:
    void reportsBoundTextsAndWhatTheyShow()
    {
        const LanguageScope english("en");
        QWidget page;
        auto *inner = new QWidget(&page);
        auto *title = new ThemedLabel({}, TextStyle{}, inner);
        auto *save = new QPushButton(inner);
        auto *field = new QLineEdit(&page);
        bindText(title, {"Title", "Titel"});
        bindText(save, {"Save", "Sichern"});
        bindText(save, {"Keep", "Behalten"});
        bindText(save, {"Saves the page", "Sichert die Seite"}, TextSlot::accessibleName);
        bindText(field, {"Search", "Suchen"}, TextSlot::placeholder);
        onLanguageChange(&page, [] {});
        save->setText(QStringLiteral("Saving …"));

        auto shown = [&page] {
            QStringList texts;
            for (const BoundText &bound : boundTexts(&page))
                texts << QStringLiteral("%1 %2 %3").arg(int(bound.slot)).arg(bound.text, bound.shown);
            texts.sort();
            return texts;
        };
        // The second binding of the button's text replaced the first; the
        // direct text shows against the binding's; free-form bindings have
        // no text of their own.
        QCOMPARE(shown(), (QStringList{"0 Keep Saving …", "0 Title Title", "1 Search Search",
                                       "3 Saves the page Saves the page"}));

        applyAppLocale(QLocale(QStringLiteral("de")));
        reapplyTexts();
        QCOMPARE(shown(), (QStringList{"0 Behalten Behalten", "0 Titel Titel", "1 Suchen Suchen",
                                       "3 Sichert die Seite Sichert die Seite"}));
        QVERIFY(boundTexts(nullptr).isEmpty());
    }
};

HALVO_TEST(TextBindingTest)
#include "TextBindingTest.moc"
