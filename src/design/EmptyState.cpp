/*
 * Shows a centred column of avatar, title, message and optional action inside a scroll area. The
 * two texts are drawn by a small widget that breaks its own lines, and one routine serves both
 * measuring and painting, so the height reported to the layout matches what is drawn. A language
 * change goes through setText(), which asks for a new geometry and a repaint; title() and
 * message() read the text back from the same widgets.
 */
#include "design/EmptyState.h"

#include "design/AgentAvatar.h"
#include "design/Theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace halvo {

namespace {

// Plain text, centred and wrapped, with the line height of its text style
// (a QLabel can only do that through rich text).
class StyledText : public QWidget {
public:
    StyledText(const TextStyle &style, QWidget *parent) : QWidget(parent), _style(style)
    {
        setFont(_style.font());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The accessible name keeps the text as the caller gave it; `_text` holds the copy whose line
    // feeds have become separators.
    QString text() const { return accessibleName(); }
    void setText(const QString &text)
    {
        // Line feeds are the only breaks a caller can mean; QTextLayout wants separators.
        _text = text;
        _text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        setAccessibleName(text);
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(layOut(width, nullptr))); }

    QSize sizeHint() const override
    {
        // The extra pixel keeps rounding from wrapping a text that just fits; one wider than 480
        // wraps.
        const int width = std::min(480, int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_text))) + 1);
        return {width, heightForWidth(width)};
    }
    // A minimum width of 0 lets the column shrink with the window, while the minimum height
    // follows the current width, so the page scrolls instead of cutting lines off. While the width
    // is still 0, the hint's width is used.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(themeColor(_style.color));
        layOut(width(), &painter);
    }

private:
    // Lays the text out at `width`; draws it when a painter is given. Returns the height.
    qreal layOut(int width, QPainter *painter) const
    {
        QTextLayout layout(_text, font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, width));
            const qreal lineHeight = _style.lineHeight > 0 ? _style.size * _style.lineHeight : line.height();
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, QPointF(0, 0));
        return y;
    }

    QString _text;
    TextStyle _style;
};

} // namespace

EmptyState::EmptyState(Text title, Text message, AvatarKind kind, QWidget *action, QWidget *parent)
    : QWidget(parent), _kind(kind), _action(action)
{
    setObjectName(QStringLiteral("empty-state"));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height and so centre the column.
    column->addStretch(1);

    _avatar = new AgentAvatar(kind, 144, std::nullopt, true, std::nullopt, false, content);
    _avatar->setObjectName(QStringLiteral("empty-state-avatar"));
    column->addWidget(_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    const TypeScale &text = currentTheme().text;
    auto *titleView = new StyledText(text.headlineSmall, content);
    titleView->setObjectName(QStringLiteral("empty-state-title"));
    onLanguageChange(titleView, [titleView, title = std::move(title)] { titleView->setText(title()); });
    _titleView = titleView;
    column->addWidget(titleView);
    column->addSpacing(10);

    const TextStyle messageStyle = text.bodyMedium.withSize(14).withLineHeight(1.5).withColor(ColorRole::onSurfaceVariant);
    auto *messageView = new StyledText(messageStyle, content);
    messageView->setObjectName(QStringLiteral("empty-state-message"));
    onLanguageChange(messageView, [messageView, message = std::move(message)] { messageView->setText(message()); });
    _messageView = messageView;
    column->addWidget(messageView);

    if (_action) {
        column->addSpacing(20);
        column->addWidget(_action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    scroll->setWidget(content);
}

// The cast holds because the constructor stores a StyledText in this field, a type that the header
// cannot name.
QString EmptyState::title() const { return static_cast<StyledText *>(_titleView)->text(); }

QString EmptyState::message() const { return static_cast<StyledText *>(_messageView)->text(); }

} // namespace halvo
