/*
 * Checks the verifier and challenge functions in two ways: against a published example with fixed
 * bytes, and by drawing several random verifiers and testing their form and difference.
 */
#include "data/signin/Pkce.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

using namespace halvo;

class PkceTest : public QObject {
    Q_OBJECT
private slots:
    // The worked example of RFC 7636, appendix B.
    void reproducesTheRfcExample()
    {
        const QList<int> octets{116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,  125, 216, 173, 187, 186,
                                22,  212, 37,  77,  105, 214, 191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
        QByteArray bytes;
        // Values above 127, such as 223, do not fit a signed char, but the cast keeps their bit
        // pattern and so the intended byte.
        for (int octet : octets)
            bytes.append(char(octet));
        const QString verifier = pkce::verifierFromBytes(bytes);
        QCOMPARE(verifier, QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
        QCOMPARE(pkce::challengeFor(verifier), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void verifiersAreFreshUnpaddedBase64Url()
    {
        // 43 characters are 32 bytes in base64url without padding. The challenge is a SHA-256
        // digest, also 32 bytes, so the same pattern fits.
        static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i) {
            const QString verifier = pkce::makeVerifier();
            QVERIFY2(alphabet.match(verifier).hasMatch(), qPrintable(verifier));
            QVERIFY(alphabet.match(pkce::challengeFor(verifier)).hasMatch());
            seen.insert(verifier);
        }
        // A set drops duplicates, so a repeated verifier would leave fewer than 20.
        QCOMPARE(seen.size(), 20);
    }
};

HALVO_TEST(PkceTest)
#include "PkceTest.moc"
