#pragma once
#include "design/Overlay.h"

class QScrollArea;

namespace halvo {

// A modal sheet that rises from the bottom of the window: surface colour,
// rounded top corners, a drag handle, at most `defaultMaximumWidth` wide unless
// the caller asks for another limit. Its height follows the content up to the
// whole window; taller content scrolls.
// Dragging the handle down far enough dismisses it like Escape does.
class BottomSheet : public Overlay {
    Q_OBJECT
public:
    static constexpr int defaultMaximumWidth = 640;

    // The sheet takes ownership of `content`.
    BottomSheet(QWidget *context, QWidget *content);

    // Opens a sheet over the window of `context`, at most `maximumWidth` wide;
    // await result() for how it closed.
    static BottomSheet *open(QWidget *context, QWidget *content, const QString &objectName = {},
                             int maximumWidth = defaultMaximumWidth);

    QWidget *content() const { return _content; }
    QWidget *sheetPanel() const;

protected:
    QWidget *panel() const override;
    void layoutPanel() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Panel;
    class Handle;
    friend class Handle;
    void dragBy(int dy);
    void endDrag();

    Panel *_panel;
    QScrollArea *_scroll;
    QWidget *_content;
    int _dragOffset = 0;
    int _maximumWidth = defaultMaximumWidth;
};

} // namespace halvo
