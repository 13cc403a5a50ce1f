#pragma once
// Precompiled for the App library: the core's set and the widget base.
#include "pch_core.h"
#include <QtWidgets/QWidget>
