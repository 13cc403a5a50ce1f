/*
 * Lays out and paints a report card whose height depends on its width, because the title may wrap
 * to a second line. The card draws only the frame; an inner button paints icon, title and details,
 * and a separate button starts the download. Measuring and painting break the title with the same
 * helper, font and text width, so the measured height fits what is drawn. The callbacks given to
 * the constructor decide which parts can be pressed.
 */
#include "design/ResearchReportCard.h"

#include "design/CardPainter.h"
#include "design/GlyphButton.h"
#include "design/Icons.h"
#include "design/ProgressRing.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "l10n/Language.h"

#include <QPainter>
#include <QTextLayout>

namespace halvo {

namespace {

constexpr int cardPadding = 12;
constexpr int cardIconSize = 22;
constexpr int cardIconGap = 9;
constexpr int cardDetailGap = 2;
constexpr int cardButtonBox = 40;
constexpr int cardMinHeight = 56;

TextStyle cardTitleStyle() { return TextStyle{}.withSize(14).withWeight(500).withLineHeight(1.4); }
TextStyle cardDetailStyle() { return currentTheme().text.bodySmall.withSize(12).withColor(ColorRole::onSurfaceVariant); }

// The title in at most two lines at `width`, the second cut with an ellipsis
// when the text goes on.
QStringList cardTitleLines(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int index = 0; index < 2; ++index) {
        // A line gets its length only from setLineWidth(), and the next line starts where that
        // length ends, so the width has to be set before either is used.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (index == 1) {
            // The second line takes all the remaining text, not just what fits, so that
            // elidedText() can tell whether to add the ellipsis. simplified() turns line breaks
            // into spaces to keep it on one line.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

int cardLineHeight(const TextStyle &style)
{
    const QFontMetrics metrics(style.font());
    // A style with its own line height is rounded up to whole pixels: the title's 14 * 1.4 = 19.6
    // becomes 20. Otherwise the font's own height counts.
    return style.lineHeight > 0 ? qCeil(style.size * style.lineHeight) : metrics.height();
}

} // namespace

// The pressable part of the card: icon, title and the detail line, painted
// in one go so that the title can take two lines and end in an ellipsis.
class ResearchReportCard::OpenArea : public QAbstractButton {
public:
    OpenArea(const QString &title, const QString &detail, QWidget *parent)
        : QAbstractButton(parent), _title(title), _detail(detail)
    {
        setObjectName(QStringLiteral("research-report-open"));
        // The text is painted by hand and never set as the button's text, so assistive tools learn
        // it only from here.
        setAccessibleName(title);
        setAccessibleDescription(detail);
    }

    int heightFor(int width) const
    {
        // With two title lines of 20 the sum is 12 + 40 + 2 + 12 = 66 plus the detail line. The
        // minimum of 56 matters only when the sum comes out smaller.
        const int lines = int(cardTitleLines(_title, cardTitleStyle().font(), textWidth(width)).size());
        return qMax(cardMinHeight, cardPadding + qMax(1, lines) * cardLineHeight(cardTitleStyle()) + cardDetailGap
                                   + cardLineHeight(cardDetailStyle()) + cardPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A disabled area gets no hover tint, which covers both a busy card and one that cannot be
        // opened. The inset of 1 and radius of 11 follow the inside of the card's corner of radius
        // 12.
        if (isEnabled() && underMouse()) {
            QColor hover = themeColor(ColorRole::onSurface);
            hover.setAlphaF(0.05);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
        }
        painter.drawPixmap(cardPadding, (height() - cardIconSize) / 2,
                           iconPixmap(QStringLiteral("picture_as_pdf"), cardIconSize, themeColor(ColorRole::primary),
                                      devicePixelRatioF()));
        const int left = cardPadding + cardIconSize + cardIconGap;
        const int available = textWidth(width());
        const TextStyle title = cardTitleStyle();
        const TextStyle detail = cardDetailStyle();
        const QStringList lines = cardTitleLines(_title, title.font(), available);
        const int titleLine = cardLineHeight(title);
        const int detailLine = cardLineHeight(detail);
        // Title and details are centred together as one block, so a one-line title does not stick
        // to the top when the card is higher than its text.
        const int block = int(lines.size()) * titleLine + cardDetailGap + detailLine;
        int top = (height() - block) / 2;
        painter.setFont(title.font());
        painter.setPen(themeColor(title.color));
        for (const QString &line : lines) {
            painter.drawText(QRect(left, top, available, titleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            top += titleLine;
        }
        top += cardDetailGap;
        painter.setFont(detail.font());
        painter.setPen(themeColor(detail.color));
        painter.drawText(QRect(left, top, available, detailLine), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(detail.font()).elidedText(_detail, Qt::ElideRight, available));
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        // The tint is decided at paint time from underMouse(), so entering and leaving each have
        // to ask for a repaint.
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // Takes 12 + 22 + 9 + 12 = 55 off the area's width: 276 leaves 221 for text. Below a width of
    // 95 the floor of 40 applies, which keeps the width given to the text layout positive.
    static int textWidth(int width) { return qMax(40, width - cardPadding - cardIconSize - cardIconGap - cardPadding); }

    QString _title;
    QString _detail;
};

ResearchReportCard::ResearchReportCard(const ResearchReport &report, bool busy, std::function<void()> onOpen,
                                       std::function<void()> onDownload, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("research-report-card"));
    _area = new OpenArea(report.title.value_or(report.path), detailLine(report, bool(onOpen)), this);
    if (onOpen) {
        // A busy card keeps its open area but disabled, so a second press cannot start while the
        // first action runs.
        _area->setEnabled(!busy);
        _area->setCursor(Qt::PointingHandCursor);
        connect(_area, &QAbstractButton::clicked, this, [onOpen] { onOpen(); });
    } else {
        // Not a button then: nothing to press, nothing to announce as one.
        _area->setEnabled(false);
        _area->setFocusPolicy(Qt::NoFocus);
    }
    if (onDownload) {
        _download = new GlyphButton(QStringLiteral("file_download"), 20, {cardButtonBox, cardButtonBox},
                                    GlyphButton::Look::plain, ColorRole::primary, this);
        _download->setObjectName(QStringLiteral("research-report-download"));
        bindText(_download, Text("Download PDF", "PDF herunterladen"), TextSlot::toolTip);
        bindText(_download, Text("Download PDF", "PDF herunterladen"), TextSlot::accessibleName);
        _download->setEnabled(!busy);
        connect(_download, &QAbstractButton::clicked, this, [onDownload] { onDownload(); });
        if (busy) {
            // The ring takes the place of the glyph inside the disabled button. As a child of the
            // button it is placed in the button's coordinates: (40 - 18) / 2 = 11 from the left
            // and top.
            _download->setGlyph({});
            _loading = new ProgressRing(18, ColorRole::primary, _download);
            _loading->setObjectName(QStringLiteral("research-report-loading"));
            bindText(_loading, Text("Loading PDF", "PDF wird geladen"), TextSlot::accessibleName);
            _loading->setGeometry((cardButtonBox - 18) / 2, (cardButtonBox - 18) / 2, 18, 18);
        }
    }
}

QString ResearchReportCard::detailLine(const ResearchReport &report, bool openable)
{
    // Only figures the report has are added. With 12 pages, 1 source and 2500 bytes the line reads
    // "View PDF · 12 pages · 1 original source · 3 KB": sizes round up, since (2500 + 1023) / 1024
    // gives 3.
    QStringList parts{openable ? tx("View PDF", "PDF ansehen") : QStringLiteral("PDF")};
    if (report.pageCount)
        parts << (*report.pageCount == 1 ? tx("1 page", "1 Seite")
                                         : QString::number(*report.pageCount) + tx(" pages", " Seiten"));
    if (report.sourceCount)
        parts << (*report.sourceCount == 1
                      ? tx("1 original source", "1 Originalquelle")
                      : QString::number(*report.sourceCount) + tx(" original sources", " Originalquellen"));
    if (report.bytes)
        parts << QString::number((*report.bytes + 1023) / 1024) + QStringLiteral(" KB");
    return parts.join(QStringLiteral(" · "));
}

int ResearchReportCard::heightForWidth(int width) const
{
    // This space must equal the one in resizeEvent(); otherwise the title would be measured at one
    // width and painted at another. At 320 with a download button the area gets 320 - 44 = 276.
    const int buttonSpace = _download ? cardButtonBox + 4 : 0;
    return _area->heightFor(width - buttonSpace);
}

QSize ResearchReportCard::sizeHint() const { return {320, heightForWidth(320)}; }

void ResearchReportCard::resizeEvent(QResizeEvent *)
{
    const int buttonSpace = _download ? cardButtonBox + 4 : 0;
    _area->setGeometry(0, 0, width() - buttonSpace, height());
    // The button keeps its size and sits centred in height, with 4 pixels left free at the right
    // edge.
    if (_download)
        _download->setGeometry(width() - cardButtonBox - 4, (height() - cardButtonBox) / 2, cardButtonBox, cardButtonBox);
}

void ResearchReportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardLook look;
    look.outline = themeColor(ColorRole::surfaceContainerLow);
    look.radius = 12;
    paintCard(painter, QRectF(rect()), look);
}

} // namespace halvo
