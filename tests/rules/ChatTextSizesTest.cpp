// The chat's text size choices.
#include "domain/Workspace.h"
#include "application/rules/ChatTextSizes.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::test;

class ChatTextSizesTest : public QObject {
    Q_OBJECT
private slots:
    // The four choices in order, labelled in the app's language; each is a
    // factor the controller keeps.
    void optionsAndTheirSizes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("English") << "en" << QStringList{"Small", "Medium", "Default", "Large"};
        QTest::newRow("German") << "de" << QStringList{"Klein", "Mittel", "Standard", "Groß"};
    }
    void optionsAndTheirSizes()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        // Has to stand before chatTextSizeOptions(), since the labels are made in the language
        // that is current at the call.
        const LanguageScope inLanguage(language);
        const QList<ChatTextSizeOption> options = chatTextSizeOptions();
        QStringList shown;
        QList<double> factors;
        for (const ChatTextSizeOption &option : options) {
            shown << option.label;
            factors << option.factor;
            // Ties the offered sizes to the workspace's own check: a new choice has to be allowed
            // there as well, or this fails.
            QVERIFY(Workspace::isAllowedChatTextScale(option.factor));
        }
        QCOMPARE(shown, labels);
        // The doubles are compared exactly, which works because all four are sixteenths, 14, 15,
        // 16 and 18 of them, and so have an exact binary form.
        QCOMPARE(factors, (QList<double>{0.875, 0.9375, 1.0, 1.125}));

    }
};

HALVO_TEST(ChatTextSizesTest)
#include "ChatTextSizesTest.moc"
