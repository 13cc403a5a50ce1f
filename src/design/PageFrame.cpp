#include "design/PageFrame.h"

#include "design/Navigation.h"
#include "design/ScrollColumn.h"
#include "design/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

PageFrame::PageFrame(Text title, PageOptions options, QWidget *parent)
    : QWidget(parent), _maximumWidth(options.maximumWidth), _margins(options.margins), _spacing(options.spacing),
      _background(options.background)
{
    setObjectName(QStringLiteral("page-frame"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    if (options.topBar) {
        _bar = new ScreenTopBar(std::move(title), options.back, options.keys, this);
        // Without a handler of its own, back leaves the page the common way.
        connect(_bar, &ScreenTopBar::backRequested, this, [this, onBack = std::move(options.onBack)] {
            if (onBack)
                onBack();
            else
                backOrChats(this);
        });
        _layout->addWidget(_bar);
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

ScrollColumn *PageFrame::scroll()
{
    // The column is made when the page first asks for it: a page that shows
    // another body from the start never builds one only to throw it away.
    if (!_scroll && !_body) {
        _scroll = new ScrollColumn(_maximumWidth, this, _margins);
        _scroll->column()->setSpacing(_spacing);
        placeBody(_scroll);
    }
    return _scroll;
}

QVBoxLayout *PageFrame::column()
{
    return scroll() ? _scroll->column() : nullptr;
}

QWidget *PageFrame::body()
{
    scroll();
    return _body;
}

void PageFrame::placeBody(QWidget *body)
{
    _body = body;
    body->setParent(this);
    _layout->insertWidget(_bar ? 1 : 0, body, 1);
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
        if (old == _scroll)
            _scroll = nullptr;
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
        scroll();
    return QWidget::event(event);
}

void PageFrame::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), themeColor(_background));
}

} // namespace halvo
