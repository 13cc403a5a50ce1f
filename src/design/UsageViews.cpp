/*
 * Shows usage figures and links a reply to the tool calls behind it. ResponseUsageSummary makes a
 * UsageLink out of a run's usage, and a click on it pushes the location built by
 * executionsLocation() onto the Navigator. UsageLink paints itself: measuring and drawing both
 * take their font from linkStyle(), so the size asked for fits the text drawn. UsageValue stands
 * apart from these, a caption above a figure that can be selected.
 */
#include "design/UsageViews.h"

#include "application/Detached.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace halvo {

namespace {
constexpr int linkMinSide = 48;
constexpr int linkPadding = 8;

// Built from the current theme on each call, so a repaint takes the colour and font that apply at
// that moment.
TextStyle linkStyle() { return currentTheme().text.bodySmall.withColor(ColorRole::primary).withWeight(500); }
} // namespace

QString usageTokens(std::optional<qint64> tokens)
{
    return tokens ? formatNumber(*tokens) : QStringLiteral("—");
}

QString executionsLocation(const QString &agentId, const QString &runId)
{
    return locations::workspaceFiles(agentId, runId, QStringLiteral("executions"));
}

UsageLink::UsageLink(Text label, Text description, QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(linkStyle().font());
    bindText(this, std::move(label));
    bindText(this, std::move(description), TextSlot::accessibleName);
}

QSize UsageLink::sizeHint() const
{
    // Rounded up: the text is cut when it is wider than its box by a fraction
    // of a pixel.
    const QFontMetricsF metrics(linkStyle().font());
    // A text 60.2 wide asks for 61 + 16 = 77; one 20.5 wide would come to 37 and gets the minimum
    // of 48.
    return {qMax(linkMinSide, int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * linkPadding),
            qMax(linkMinSide, int(std::ceil(metrics.height())))};
}

void UsageLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_hover || isDown()) {
        QColor layer = themeColor(ColorRole::primary);
        // Pressed wins over hover, so the tint deepens while the button is held down.
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        // Inset by 6 above and below: a link 48 high shows a tint 36 high, while the whole height
        // still takes clicks.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 6, 0, -6), 8, 8);
    }
    const TextStyle style = linkStyle();
    painter.setFont(style.font());
    painter.setPen(themeColor(style.color));
    const QRect box = rect().adjusted(linkPadding, 0, -linkPadding, 0);
    // The text is cut to the padded box, so a link laid out narrower than its hint ends in an
    // ellipsis.
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(style.font()).elidedText(text(), Qt::ElideRight, box.width()));
}

void UsageLink::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    _hover = true;
    // The tint depends on _hover, and changing a plain field does not repaint the widget by
    // itself.
    update();
}

void UsageLink::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    _hover = false;
    update();
}

UsageValue::UsageValue(Text label, Text value, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(2);
    auto *caption = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    bindText(caption, std::move(label));
    column->addWidget(caption);
    _value = new QLabel(this);
    _value->setObjectName(QStringLiteral("usage-value"));
    // Left to itself, a QLabel guesses whether its text is rich text; this shows any markup in the
    // value literally.
    _value->setTextFormat(Qt::PlainText);
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _value->setFont(currentTheme().text.titleLarge.font());
    bindText(_value, std::move(value));
    column->addWidget(_value);
}

QString UsageValue::value() const
{
    return _value->text();
}

ResponseUsageSummary::ResponseUsageSummary(std::optional<ResponseUsage> usage, bool showToolCalls, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("usage-summary"));
    auto *row = new QVBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Leaves an empty layout and a null _link, which is how link() tells callers that nothing is
    // shown.
    if (!usage || !showToolCalls)
        return;
    // Copied out because the label's function holds on to it and can be called after the
    // constructor's `usage` is gone. The location below is copied for the same reason.
    const qint64 calls = usage->toolCalls;
    _link = new UsageLink(Text([calls] { return formatNumber(calls) + tx(" tool calls", " Tool-Aufrufe"); }),
                          Text("Open executions of this answer", "Ausführungen dieser Antwort öffnen"), this);
    _link->setObjectName(QStringLiteral("usage-summary-link"));
    const QString location = executionsLocation(usage->agentId, usage->runId);
    connect(_link, &QAbstractButton::clicked, this, [this, location] {
        // Looked up at the click rather than during construction; when none is found, the click
        // does nothing. The slot cannot wait for the push to complete, so the task is handed to
        // startDetached().
        if (Navigator *navigator = Navigator::of(this))
            startDetached(navigator->push(location), "opening a run's executions");
    });
    row->addWidget(_link, 0, Qt::AlignLeft);
}

} // namespace halvo
