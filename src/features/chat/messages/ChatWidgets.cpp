#include "features/chat/messages/ChatWidgets.h"

#include "design/IconView.h"
#include "design/Icons.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace halvo {

namespace {
constexpr int chipHeight = 28;
constexpr int chipPadding = 10;
constexpr int chipLabelMax = 220;

QFont chipFont()
{
    TextStyle style;
    style.size = 12;
    style.weight = 500;
    return style.font();
}
} // namespace

MessageChip::MessageChip(const QString &glyph, const QString &label, int glyphSize, bool outlined, QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _label(label), _glyphSize(glyphSize), _outlined(outlined)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(outlined ? Qt::NoFocus : Qt::TabFocus);
    if (!outlined)
        setCursor(Qt::PointingHandCursor);
}

void MessageChip::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    setEnabled(!busy);
    if (busy)
        _timer = startTimer(60);
    else if (_timer) {
        killTimer(_timer);
        _timer = 0;
    }
    update();
}

void MessageChip::timerEvent(QTimerEvent *)
{
    _spin = (_spin + 30) % 360;
    update();
}

QSize MessageChip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    const int label = qMin(chipLabelMax, metrics.horizontalAdvance(_label));
    return {chipPadding + _glyphSize + 5 + label + chipPadding, chipHeight};
}

void MessageChip::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.setBrush(_outlined ? QColor(Qt::transparent) : colors.surfaceContainerLow);
    if (!_outlined && underMouse() && isEnabled())
        painter.setBrush(colors.surfaceContainerHigh);
    painter.drawRoundedRect(box, _outlined ? radius : 8, _outlined ? radius : 8);
    const int glyphTop = (height() - _glyphSize) / 2;
    if (_busy) {
        painter.setPen(QPen(colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(chipPadding + 1, (height() - 13) / 2.0, 13, 13), -_spin * 16, 270 * 16);
    } else {
        painter.drawPixmap(chipPadding, glyphTop, iconPixmap(_glyph, _glyphSize, colors.primary, devicePixelRatioF()));
    }
    painter.setFont(chipFont());
    painter.setPen(colors.onSurface);
    const int left = chipPadding + _glyphSize + 5;
    const QRect textBox(left, 0, width() - left - chipPadding, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(chipFont()).elidedText(_label, Qt::ElideRight, textBox.width()));
}

ResearchReportCard::ResearchReportCard(const ResearchReport &report, bool busy, std::function<void()> onOpen,
                                       std::function<void()> onDownload, QWidget *parent)
    : QWidget(parent), _onOpen(std::move(onOpen)), _busy(busy)
{
    setObjectName(QStringLiteral("research-report-card"));
    TextStyle label = currentTheme().text.titleMedium.withSize(14);
    _title = new ThemedLabel(report.title.value_or(report.path), label, this);
    _detail = new ThemedLabel(detailLine(report, bool(_onOpen)), TextStyle{}.withSize(12).withColor(ColorRole::onSurfaceVariant), this);
    _detail->setSingleLine(true);
    _icon = new IconView(QStringLiteral("picture_as_pdf"), 22, ColorRole::primary, this);
    if (onDownload) {
        _download = new GlyphButton(QStringLiteral("file_download"), 20, {36, 36}, GlyphButton::Look::plain,
                                    ColorRole::primary, this);
        _download->setObjectName(QStringLiteral("research-report-download"));
        _download->setToolTip(tx("Download PDF", "PDF herunterladen"));
        _download->setAccessibleName(_download->toolTip());
        _download->setEnabled(!busy);
        connect(_download, &QAbstractButton::clicked, this, [onDownload] { onDownload(); });
    }
    if (_onOpen && !busy)
        setCursor(Qt::PointingHandCursor);
}

QString ResearchReportCard::detailLine(const ResearchReport &report, bool openable)
{
    QStringList parts{openable ? tx("View PDF", "PDF ansehen") : QStringLiteral("PDF")};
    if (report.pageCount)
        parts << (*report.pageCount == 1 ? tx("1 page", "1 Seite")
                                         : QString::number(*report.pageCount) + tx(" pages", " Seiten"));
    if (report.sourceCount)
        parts << (*report.sourceCount == 1 ? tx("1 original source", "1 Originalquelle")
                                           : QString::number(*report.sourceCount)
                                                 + tx(" original sources", " Originalquellen"));
    if (report.bytes)
        parts << QString::number((*report.bytes + 1023) / 1024) + QStringLiteral(" KB");
    return parts.join(QStringLiteral(" · "));
}

int ResearchReportCard::arrange(int width, bool apply) const
{
    const int pad = 12;
    const int left = pad + 22 + 9;
    const int right = _download ? 36 + 6 : pad;
    const int textWidth = qMax(40, width - left - right);
    const int titleHeight = qMin(_title->heightForWidth(textWidth), 2 * 21);
    const int detailHeight = _detail->sizeHint().height();
    const int height = qMax(56, pad + titleHeight + 2 + detailHeight + pad);
    if (apply) {
        _title->setGeometry(left, pad, textWidth, titleHeight);
        _detail->setGeometry(left, pad + titleHeight + 2, textWidth, detailHeight);
        _icon->setGeometry(pad, (height - 22) / 2, 22, 22);
        if (_download)
            _download->setGeometry(width - 36 - 6, (height - 36) / 2, 36, 36);
    }
    return height;
}

int ResearchReportCard::heightForWidth(int width) const { return arrange(width, false); }
QSize ResearchReportCard::sizeHint() const { return {320, heightForWidth(320)}; }
void ResearchReportCard::resizeEvent(QResizeEvent *) { arrange(width(), true); }

void ResearchReportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColors().outlineVariant, 1));
    painter.setBrush(themeColors().surfaceContainerLow);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ResearchReportCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _onOpen && !_busy && rect().contains(event->position().toPoint()))
        _onOpen();
}

} // namespace halvo
