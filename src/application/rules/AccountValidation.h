#pragma once
#include "l10n/Text.h"

#include <QString>

#include <optional>

namespace halvo::accountForm {

// The checks of the sign-in and registration form, run when it is submitted.
// Each gives the field's error text (in both languages), or none when the input passes.
std::optional<Text> nameError(const QString &name);
std::optional<Text> emailError(const QString &email);
// The password is taken as typed (never trimmed). Signing in accepts any
// non-empty password; registering asks for at least `minimumPasswordLength`.
std::optional<Text> passwordError(const QString &password, bool registering);
std::optional<Text> repeatError(const QString &password, const QString &repeated);
std::optional<Text> consentError(bool given);

inline constexpr int minimumPasswordLength = 12;
inline constexpr int maximumPasswordLength = 128;
inline constexpr int maximumEmailLength = 254;
inline constexpr int maximumNameLength = 80;

} // namespace halvo::accountForm
