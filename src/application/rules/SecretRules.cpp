/*
 * Holds the rules for credential names and entries and for the Google sign-in address. Typed names
 * pass through credentialKeyTyped and are judged by isCredentialKey; the readers pick entries from
 * the service's lists by their "provider", which may carry the workspace prefix that credentialKey
 * takes off. isGoogleSignInAddress compares an address with an origin handed in by the caller, and
 * googleAccountsOrigin gives the one set for the build.
 */
#include "application/rules/SecretRules.h"

#include "BuildSettings.h"

#include <QHostAddress>
#include <QHash>
#include <QJsonValue>

namespace halvo {

bool isCredentialKey(const QString &key)
{
    // The empty test must come first, as front() needs at least one character.
    if (key.isEmpty() || key.size() > credentialKeyLimit)
        return false;
    // A digit or an underscore may follow but not lead: "A1_" passes, "1A" and "_A" do not.
    if (key.front() < u'A' || key.front() > u'Z')
        return false;
    for (const QChar c : key)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

QString credentialKeyTyped(const QString &typed)
{
    // Only ASCII letters change case: "ß" would otherwise become "SS" and an
    // umlaut would still be refused by the rule, as it should be.
    QString key = typed;
    // "smtp_host" becomes "SMTP_HOST". Other characters stay, so "api-key" becomes "API-KEY",
    // which isCredentialKey refuses for its hyphen.
    for (QChar &c : key)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return key.left(credentialKeyLimit);
}

QString credentialKey(const QString &provider)
{
    QString key = provider;
    const qsizetype at = key.indexOf(QLatin1String(workspaceProviderPrefix));
    // sizeof counts the closing zero of the array, hence the minus one. The constant has to stay
    // an array: for a pointer, sizeof would give the pointer's size.
    if (at >= 0)
        key.remove(at, qsizetype(sizeof(workspaceProviderPrefix) - 1));
    return key;
}

QList<QJsonObject> workspaceCredentials(const QJsonArray &entries)
{
    QList<QJsonObject> kept;
    for (const QJsonValue &item : entries) {
        if (!item.isObject())
            continue;
        const QJsonValue provider = item.toObject().value(u"provider");
        // Entries are kept whole and in order, with the prefix still in "provider".
        if (provider.isString() && provider.toString().startsWith(QLatin1String(workspaceProviderPrefix)))
            kept << item.toObject();
    }
    return kept;
}

MailboxStatus mailboxStatus(const QJsonArray &entries)
{
    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue &item : entries) {
        if (!item.isObject())
            continue;
        const QJsonObject entry = item.toObject();
        const QJsonValue provider = entry.value(u"provider");
        // Only a real true counts as connected; a missing value, 1 or "true" leaves the entry out.
        if (entry.value(u"connected") != QJsonValue(true) || !provider.isString())
            continue;
        // When two connected entries share a key, the later one replaces the earlier.
        byKey.insert(credentialKey(provider.toString()), entry);
    }
    auto has = [&byKey](const char *key) { return byKey.contains(QLatin1String(key)); };
    MailboxStatus status;
    // One set must be complete: all three SMTP keys or both OVH keys. SMTP_HOST with OVH_PW, for
    // example, is not enough.
    status.connected = (has("SMTP_HOST") && has("SMTP_USER") && has("SMTP_PASSWORD")) || (has("OVH_MAIL") && has("OVH_PW"));
    // The SMTP user names the account whenever it is there. With neither key, value() gives an
    // empty object and so an empty account.
    const QJsonObject named = has("SMTP_USER") ? byKey.value(QStringLiteral("SMTP_USER"))
                                               : byKey.value(QStringLiteral("OVH_MAIL"));
    status.account = named.value(u"label").toString();
    return status;
}

std::optional<QJsonObject> googleLink(const QJsonObject &answer)
{
    const QJsonValue list = answer.value(u"credentials");
    if (!list.isArray())
        return std::nullopt;
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject entry = item.toObject();
        // The first entry that meets all three conditions wins; one without a text "id" is passed
        // over.
        if (entry.value(u"provider") == QJsonValue(QLatin1String(googleProvider))
            && entry.value(u"connected") == QJsonValue(true) && entry.value(u"id").isString())
            return entry;
    }
    return std::nullopt;
}

namespace {

bool trustedOrigin(const QUrl &origin)
{
    if (!origin.isValid() || origin.host().isEmpty() || !origin.userInfo().isEmpty())
        return false;
    if (origin.scheme() == QLatin1String("https"))
        return true;
    // Plain http is accepted only for a loopback address in numbers, such as 127.0.0.1. The name
    // "localhost" is no address to QHostAddress and is refused.
    return origin.scheme() == QLatin1String("http") && QHostAddress(origin.host()).isLoopback();
}

} // namespace

bool isGoogleSignInAddress(const QString &address, const QUrl &accountsOrigin)
{
    if (!trustedOrigin(accountsOrigin))
        return false;
    // Strict mode makes a malformed address invalid, where the tolerant default would try to
    // repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty() || url.host().isEmpty())
        return false;
    // A port left out counts as the scheme's own, so for https no port and 443 are equal in this
    // comparison.
    const int defaultPort = accountsOrigin.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.scheme() != accountsOrigin.scheme() || url.host() != accountsOrigin.host()
        || url.port(defaultPort) != accountsOrigin.port(defaultPort))
        return false;
    // After the origin comes the path: "https://accounts.example.com.evil.com/"
    // has another host, but a text compare alone would also let
    // "https://accounts.example.com@evil.com/" through.
    const QString prefix = accountsOrigin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                   | QUrl::StripTrailingSlash)
                           + u'/';
    return address.startsWith(prefix) && url.path().startsWith(u'/');
}

QUrl googleAccountsOrigin()
{
    return QUrl(QString::fromLatin1(build::googleAccountsOrigin));
}

} // namespace halvo
