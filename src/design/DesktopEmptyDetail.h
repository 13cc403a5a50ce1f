#pragma once
#include "design/EmptyState.h"

namespace halvo {

// The desktop detail pane while no chat is open.
class DesktopEmptyDetail : public EmptyState {
    Q_OBJECT
public:
    explicit DesktopEmptyDetail(QWidget *parent = nullptr);
};

} // namespace halvo
