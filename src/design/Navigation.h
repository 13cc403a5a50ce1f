#pragma once
#include "navigation/Navigator.h"

class QWidget;

namespace halvo {

// Goes back one page when there is one; otherwise to the chat list.
void backOrChats(const QWidget *context);

// True when the window is at least 900 logical pixels wide.
bool isDesktopWidth(const QWidget *context);
bool isDesktopWidth(double logicalWidth);

} // namespace halvo
