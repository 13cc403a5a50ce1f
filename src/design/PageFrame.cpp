#include "design/PageFrame.h"

#include "design/Navigation.h"
#include "design/PageHeading.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

PageOptions branchPage(QString keys, Text subtitle, int maximumWidth)
{
    PageOptions options;
    options.top = PageTop::heading;
    options.subtitle = std::move(subtitle);
    options.keys = std::move(keys);
    options.maximumWidth = maximumWidth;
    options.margins = {};
    options.scrolls = false;
    return options;
}

PageFrame::PageFrame(Text title, PageOptions options, QWidget *parent)
    : QWidget(parent), _maximumWidth(options.maximumWidth), _margins(options.margins), _spacing(options.spacing),
      _scrolls(options.scrolls), _alignment(options.alignment), _background(options.background)
{
    setObjectName(QStringLiteral("page-frame"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    switch (options.top) {
    case PageTop::bar:
        _bar = new ScreenTopBar(std::move(title), options.back, options.keys, this);
        // Without a handler of its own, back leaves the page the common way.
        connect(_bar, &ScreenTopBar::backRequested, this, [this, onBack = std::move(options.onBack)] {
            if (onBack)
                onBack();
            else
                backOrChats(this);
        });
        _layout->addWidget(_bar);
        break;
    case PageTop::heading:
        _heading = new PageHeading(QString(), nullptr,
                                   options.subtitle ? std::optional<QString>(QString()) : std::nullopt, this);
        if (!options.keys.isEmpty())
            _heading->setObjectName(options.keys + QStringLiteral("-heading"));
        bindText(_heading->titleLabel(), std::move(title));
        if (options.subtitle)
            bindText(_heading->subtitleLabel(), std::move(*options.subtitle));
        // Over a column that does not scroll the heading is the column's
        // first part, so it lines up with what follows.
        if (_scrolls) {
            _layout->addWidget(_heading);
        } else {
            makeColumn();
            _column->addWidget(_heading);
        }
        break;
    case PageTop::none:
        break;
    }
}

PageFrame *PageFrame::fill(QWidget *screen, Text title, PageOptions options)
{
    auto *frame = new PageFrame(std::move(title), std::move(options), screen);
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(frame);
    return frame;
}

void PageFrame::makeColumn()
{
    // The column is made when the page first asks for it: a page that shows
    // another body from the start never builds one only to throw it away.
    if (_column || _body)
        return;
    if (_scrolls) {
        _scroll = new ScrollColumn(_maximumWidth, this, _margins, _alignment);
        _column = _scroll->column();
        _columnBody = _scroll;
    } else {
        _columnBody = new QWidget(this);
        _column = placeColumn(_columnBody, _maximumWidth, _margins, _alignment);
    }
    _column->setSpacing(_spacing);
    placeBody(_columnBody);
}

ScrollColumn *PageFrame::scroll()
{
    makeColumn();
    return _scroll;
}

QVBoxLayout *PageFrame::column()
{
    makeColumn();
    return _column;
}

QWidget *PageFrame::body()
{
    makeColumn();
    return _body;
}

void PageFrame::placeBody(QWidget *body)
{
    _body = body;
    body->setParent(this);
    _layout->insertWidget(_bar || (_heading && _scrolls) ? 1 : 0, body, 1);
}

void PageFrame::setBody(QWidget *body)
{
    if (body == _body)
        return;
    QWidget *old = _body;
    placeBody(body);
    // The old body goes unless the new one took it in (a loading view holding the column).
    if (old && old->parentWidget() == this) {
        _layout->removeWidget(old);
        old->hide();
        old->deleteLater();
        if (old == _columnBody) {
            _scroll = nullptr;
            _column = nullptr;
            _columnBody = nullptr;
        }
    }
}

void PageFrame::setFooter(QWidget *footer)
{
    delete _footer;
    _footer = footer;
    footer->setParent(this);
    _layout->addWidget(footer);
}

bool PageFrame::event(QEvent *event)
{
    // A page that neither asked for the column nor set a body still shows
    // the empty column, made before the frame first shows.
    if (event->type() == QEvent::Polish)
        makeColumn();
    return QWidget::event(event);
}

void PageFrame::paintEvent(QPaintEvent *)
{
    if (_background)
        QPainter(this).fillRect(rect(), themeColor(*_background));
}

} // namespace halvo
