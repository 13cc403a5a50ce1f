/*
 * Checks the fields of the account form one by one, each without knowledge of the others except
 * for the repeated password. No function keeps state or changes its input, so they can run in any
 * order.
 */
#include "application/rules/AccountValidation.h"

#include <QRegularExpression>

namespace halvo::accountForm {

std::optional<Text> nameError(const QString &name)
{
    // A name of nothing but blanks counts as empty.
    if (name.trimmed().isEmpty())
        return Text("Please enter your name.", "Bitte deinen Namen eingeben.");
    return std::nullopt;
}

std::optional<Text> emailError(const QString &email)
{
    // Something without blanks or at signs, an at sign, and a domain with a dot.
    static const QRegularExpression shape(QStringLiteral(R"(\A[^\s@]+@[^\s@]+\.[^\s@]+\z)"));
    if (!shape.match(email.trimmed()).hasMatch())
        return Text("Please enter a valid e-mail.", "Bitte eine gültige E-Mail eingeben.");
    return std::nullopt;
}

std::optional<Text> passwordError(const QString &password, bool registering)
{
    if (password.isEmpty())
        return Text("Please enter your password.", "Bitte dein Passwort eingeben.");
    // The size counts UTF-16 units, so a character outside the basic plane counts as two.
    if (registering && password.size() < minimumPasswordLength)
        return Text("Use at least 12 characters.", "Mindestens 12 Zeichen verwenden.");
    return std::nullopt;
}

std::optional<Text> repeatError(const QString &password, const QString &repeated)
{
    // Two empty texts match here; passwordError is what reports the empty password.
    if (repeated != password)
        return Text("The passwords do not match.", "Die Passwörter stimmen nicht überein.");
    return std::nullopt;
}

std::optional<Text> consentError(bool given)
{
    if (!given)
        return Text("Please confirm the terms, privacy policy and your age.",
                  "Bitte bestätige AGB, Datenschutz und dein Alter.");
    return std::nullopt;
}

} // namespace halvo::accountForm
