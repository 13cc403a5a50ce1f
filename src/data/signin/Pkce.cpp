/*
 * Makes the secret and its hash for a sign-in: makeVerifier() draws random bytes and has
 * verifierFromBytes() turn them into text, which challengeFor() then hashes.
 */
#include "data/signin/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace halvo::pkce {

namespace {
// The URL alphabet without padding lets both texts stand in a query without escaping.
constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QString makeVerifier()
{
    // Eight words of 4 bytes give the 32 bytes.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    const QString verifier = verifierFromBytes(bytes);
    bytes.fill('\0');
    words.fill(0);
    return verifier;
}

QString verifierFromBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(base64Url));
}

QString challengeFor(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(base64Url));
}

} // namespace halvo::pkce
