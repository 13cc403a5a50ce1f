#include "design/PageFrame.h"

#include "design/Navigation.h"
#include "design/ScrollColumn.h"
#include "design/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

PageFrame::PageFrame(Text title, PageOptions options, QWidget *parent)
    : QWidget(parent), _background(options.background)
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
    _scroll = new ScrollColumn(options.maximumWidth, this, options.margins);
    _scroll->column()->setSpacing(options.spacing);
    _body = _scroll;
    _layout->addWidget(_scroll, 1);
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

QVBoxLayout *PageFrame::column() const
{
    return _scroll ? _scroll->column() : nullptr;
}

void PageFrame::setBody(QWidget *body)
{
    if (body == _body)
        return;
    QWidget *old = _body;
    _body = body;
    body->setParent(this);
    _layout->insertWidget(_bar ? 1 : 0, body, 1);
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

void PageFrame::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), themeColor(_background));
}

} // namespace halvo
