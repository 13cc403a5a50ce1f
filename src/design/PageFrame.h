#pragma once
#include "design/ScreenTopBar.h"
#include "design/Theme.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace halvo {

class PageHeading;
class ScrollColumn;

// What stands at the top of a page.
enum class PageTop {
    // A page opened from another: back control, title, actions (ScreenTopBar).
    bar,
    // The first page of a branch of the shell: a large title, a muted line
    // under it and an add button at its end (PageHeading).
    heading,
    // Nothing: the column starts at the top (the welcome page).
    none,
};

// How a page's frame is laid out. The defaults are those of the agent pages.
struct PageOptions {
    PageTop top = PageTop::bar;
    // The bar's back control.
    BackControl back = BackControl::always;
    // The heading's muted line under the title; without it the heading has none.
    std::optional<Text> subtitle;
    // The width of the page's column at most; the page's sides share the rest
    // (QWIDGETSIZE_MAX: the column is as wide as the page).
    int maximumWidth = 600;
    // Around the column.
    QMargins margins{24, 8, 24, 24};
    // Between the parts added to the column.
    int spacing = 0;
    // The column scrolls vertically as a whole. A column that does not takes
    // the page's height, and its long parts scroll on their own (a lazy list);
    // a heading then stands at the top of the column, while over a scrolling
    // column it stays in place, across the page.
    bool scrolls = true;
    // The column in the middle, or kept to the left (Qt::AlignLeft).
    Qt::Alignment alignment = Qt::AlignHCenter;
    // Prefix of the view keys of the bar's back control and title (see
    // ScreenTopBar), or of the heading (`<keys>-heading`).
    QString keys;
    // What the back control does; by default the page goes back, or to the chat list.
    std::function<void()> onBack;
    // The ground of the whole page, bar included; none for a page shown on a
    // ground of its host (a sheet, the chat's side panel).
    std::optional<ColorRole> background = ColorRole::pageBackground;
};

// A branch's first page whose lists scroll on their own (tasks, approvals,
// calendar): the heading with `subtitle` at the top of a column as high as
// the page and at most `maximumWidth` wide, without margins (its parts bring
// their own). The heading's key is `<keys>-heading`.
PageOptions branchPage(QString keys, Text subtitle, int maximumWidth);

// The frame of every page: a top bar or a branch's heading over a column of
// at most a given width, on the page's background, with an optional footer
// below the column that always stays in view. A page adds its parts to
// column(); a page that loads first, or finds nothing to show, replaces the
// scrolling column with another body (a LoadingView holding it, a state view).
class PageFrame : public QWidget {
    Q_OBJECT
public:
    PageFrame(Text title, PageOptions options = {}, QWidget *parent = nullptr);

    // A frame that fills `screen` whole, for screens that are nothing but their page.
    static PageFrame *fill(QWidget *screen, Text title, PageOptions options = {});

    // Null unless the page has a bar.
    ScreenTopBar *topBar() const { return _bar; }
    // Null unless the page has a heading.
    PageHeading *heading() const { return _heading; }
    // The scrolling column, made on first use; null for a column that does not
    // scroll, and once a body without the column replaced it.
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
    void makeColumn();
    void placeBody(QWidget *body);

    QVBoxLayout *_layout;
    ScreenTopBar *_bar = nullptr;
    PageHeading *_heading = nullptr;
    ScrollColumn *_scroll = nullptr;
    // The column's layout while the column is the body (or in it).
    QVBoxLayout *_column = nullptr;
    QWidget *_columnBody = nullptr;
    QWidget *_body = nullptr;
    QWidget *_footer = nullptr;
    int _maximumWidth;
    QMargins _margins;
    int _spacing;
    bool _scrolls;
    Qt::Alignment _alignment;
    std::optional<ColorRole> _background;
};

} // namespace halvo
