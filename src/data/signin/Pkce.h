#pragma once
#include <QByteArray>
#include <QString>

namespace halvo::pkce {

// Proof key for code exchange, method S256: the challenge goes out with the
// start page, the verifier only with the code exchange.

// 32 bytes from the system's secure random source, as unpadded base64url (43 characters).
QString makeVerifier();
// The verifier's text for given random bytes (unpadded base64url).
QString verifierFromBytes(const QByteArray &bytes);
// Unpadded base64url of the SHA-256 digest of the verifier's UTF-8 bytes.
QString challengeFor(const QString &verifier);

} // namespace halvo::pkce
