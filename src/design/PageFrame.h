#pragma once
#include "design/ScreenTopBar.h"
#include "design/Theme.h"

#include <QMargins>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace halvo {

class ScrollColumn;

// How a page's frame is laid out. The defaults are those of the agent pages.
struct PageOptions {
    // Without a bar the column starts at the top (the welcome page).
    bool topBar = true;
    BackControl back = BackControl::always;
    // The width of the page's column at most; the page's sides share the rest.
    int maximumWidth = 600;
    // Around the column, inside the scrolling area.
    QMargins margins{24, 8, 24, 24};
    // Between the parts added to the column.
    int spacing = 0;
    // Prefix of the view keys of the bar's back control and title (see ScreenTopBar).
    QString keys;
    // What the back control does; by default the page goes back, or to the chat list.
    std::function<void()> onBack;
    // The ground of the whole page, bar included.
    ColorRole background = ColorRole::pageBackground;
};

// The frame of every page: the top bar (back control, title, actions) over a
// centred column that scrolls vertically, on the page's background, with an
// optional footer below the column that always stays in view. A page adds
// its parts to column(); a page that loads first, or finds nothing to show,
// replaces the scrolling column with another body (a LoadingView holding it,
// a state view).
class PageFrame : public QWidget {
    Q_OBJECT
public:
    PageFrame(Text title, PageOptions options = {}, QWidget *parent = nullptr);

    // A frame that fills `screen` whole, for screens that are nothing but their page.
    static PageFrame *fill(QWidget *screen, Text title, PageOptions options = {});

    // Null for a page without a bar.
    ScreenTopBar *topBar() const { return _bar; }
    // The scrolling column, made on first use; null once a body without the
    // column replaced it.
    ScrollColumn *scroll();
    // The column's layout: add the page's parts to it, top to bottom. Null
    // once a body without the column replaced it.
    QVBoxLayout *column();
    QWidget *body();

    // Puts `body` below the bar in place of the current body; the frame takes
    // it over. The scrolling column stays available when `body` holds it.
    void setBody(QWidget *body);
    // Puts `footer` below the body, outside the scrolling area.
    void setFooter(QWidget *footer);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeBody(QWidget *body);

    QVBoxLayout *_layout;
    ScreenTopBar *_bar = nullptr;
    ScrollColumn *_scroll = nullptr;
    QWidget *_body = nullptr;
    QWidget *_footer = nullptr;
    int _maximumWidth;
    QMargins _margins;
    int _spacing;
    ColorRole _background;
};

} // namespace halvo
