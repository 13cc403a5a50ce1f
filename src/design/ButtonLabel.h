#pragma once
#include <QString>

namespace halvo {

// A text for a button, action or menu entry shown as it is meant: a button
// takes "&" as the mark of a keyboard shortcut, so every text that holds a
// name, a file name or anything else typed or sent goes through here.
QString buttonLabel(QString text);

} // namespace halvo
