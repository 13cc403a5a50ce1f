#pragma once
#include <QWidget>

namespace halvo {

// What a location shows when no page answers it: the way back to the chats.
class RouteErrorPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int appBarHeight = 56;

    explicit RouteErrorPage(QWidget *parent = nullptr);

    // The page's body without its app bar: the way back to the chats, for
    // places inside other pages whose view is not there yet.
    static QWidget *makeContent(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace halvo
