#pragma once
#include <QString>

class QWidget;

namespace halvo {

// A sheet that explains something, closed with "Got it". Returns at once,
// without waiting for the sheet to close.
void showInformation(QWidget *context, const QString &title, const QString &body);

} // namespace halvo
