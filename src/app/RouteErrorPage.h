#pragma once
#include <QWidget>

namespace halvo {

// What a location shows when no page answers it: the way back to the chats.
class RouteErrorPage : public QWidget {
    Q_OBJECT
public:
    explicit RouteErrorPage(QWidget *parent = nullptr);
};

} // namespace halvo
