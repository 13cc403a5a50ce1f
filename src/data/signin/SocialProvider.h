#pragma once
#include <QString>

namespace halvo {

enum class SocialProvider { apple, google };

// The provider word in the service's sign-in start path.
inline QString socialProviderName(SocialProvider provider)
{
    switch (provider) {
    case SocialProvider::apple: return QStringLiteral("apple");
    case SocialProvider::google: return QStringLiteral("google");
    }
    return {};
}

} // namespace halvo
