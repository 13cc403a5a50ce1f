#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace halvo {

// The root page of the chats branch. On a narrow window it is the chat list;
// on a wide one the chat list stands in the rail beside it, so the page shows
// the empty detail. Each of the two is made the first time it is needed and
// then kept, so crossing the width loses nothing.
class ChatsBranchRoot : public QWidget {
    Q_OBJECT
public:
    explicit ChatsBranchRoot(std::function<QWidget *()> buildList, QWidget *parent = nullptr);

    QWidget *list() const { return _list; }
    QWidget *emptyDetail() const { return _empty; }
    QWidget *shown() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _follow();
    void _watchWindow();

    std::function<QWidget *()> _buildList;
    QStackedLayout *_layout;
    QPointer<QWidget> _list;
    QPointer<QWidget> _empty;
    QPointer<QWidget> _window;
};

} // namespace halvo
