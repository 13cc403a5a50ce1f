#pragma once
// The rules behind an agent's credentials, mailbox and Google link: which
// service entries count, what a key may be, and which sign-in address may open.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace halvo {

// The provider prefix of the user's own credentials, and the Google link's provider.
inline constexpr char workspaceProviderPrefix[] = "workspace.";
inline constexpr char googleProvider[] = "google.calendar";

// The longest key an agent knows a credential by.
inline constexpr int credentialKeyLimit = 48;

// A capital letter, then up to 47 capital letters, digits or "_".
bool isCredentialKey(const QString &key);

// The key as the key field shows it while typing: upper case, cut to the limit.
QString credentialKeyTyped(const QString &typed);

// The part of a provider after the first "workspace.", or the provider itself.
QString credentialKey(const QString &provider);

// The user's own credentials of a credentials answer, in the service's order:
// objects whose "provider" is a string beginning with "workspace.".
QList<QJsonObject> workspaceCredentials(const QJsonArray &entries);

// Whether an agent has a mailbox, and the account shown under it.
struct MailboxStatus {
    QString account;
    bool connected = false;
    bool operator==(const MailboxStatus &) const = default;
};
MailboxStatus mailboxStatus(const QJsonArray &entries);

// The agent's connected Google link of a credentials answer: the first entry
// with the Google provider that is connected and has a string id.
std::optional<QJsonObject> googleLink(const QJsonObject &answer);

// Whether the sign-in address that the service handed out may open in the
// browser: it must parse, carry no user info, have exactly the scheme, host
// and port of `accountsOrigin`, and go on with "/" after the origin. The
// origin itself must be https, or plain http on the loopback host (the demo
// build's own sign-in page).
bool isGoogleSignInAddress(const QString &address, const QUrl &accountsOrigin);

// The accounts origin this build trusts for the Google sign-in.
QUrl googleAccountsOrigin();

} // namespace halvo
