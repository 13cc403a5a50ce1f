#pragma once
#include <QString>

namespace halvo {

// Whether the German wording of a service error is one of the texts the
// service may show to the user. Any other service text is dropped, so a
// message never carries internal details to the screen.
bool isKnownServerText(const QString &germanWording);

} // namespace halvo
