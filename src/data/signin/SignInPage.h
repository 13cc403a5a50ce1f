#pragma once
#include <QByteArray>

namespace halvo {

// The short page the browser shows once it came back to the app. It is fixed
// text: nothing from the request ever goes into it.
QByteArray signInAnswerPage(bool success);

} // namespace halvo
