/*
 * Estimates the height of wrapped text without laying it out, and keeps a list exactly as tall as
 * its rows up to a cap. An estimate divides a counted text length by the characters that fit on a
 * line, using font metrics cached per style. The fitting half attaches a helper object to the
 * list, which recomputes the height whenever the list resizes or its scroll range changes.
 */
#include "design/RowHeights.h"

#include "design/AppFonts.h"
#include "design/LazyRows.h"
#include "design/Theme.h"

#include <QFontMetricsF>
#include <QEvent>
#include <QScrollBar>
#include <QVector>

#include <cmath>

namespace halvo {

TextExtent TextExtent::of(const QString &text)
{
    return {text.size(), text.count(QLatin1Char('\n'))};
}

namespace {

// What an estimate needs of a font, asked of it once per style: a list of
// thousands of rows asks for the same few styles again and again.
struct StyleMetrics {
    QString family;
    qreal size = 0;
    int weight = 0;
    qreal letterSpacing = 0;
    qreal lineHeight = 0;
    qreal line = 0;
    qreal charWidth = 1;
};

// The returned reference points into the static vector, so it holds only until the next call,
// which may append to the vector or clear it. The family is part of the match, so a changed app
// font gets fresh metrics.
const StyleMetrics &metricsOf(const TextStyle &style)
{
    static QVector<StyleMetrics> known;
    const QString family = appFontFamily();
    for (const StyleMetrics &m : std::as_const(known))
        if (m.size == style.size && m.weight == style.weight && m.letterSpacing == style.letterSpacing
            && m.lineHeight == style.lineHeight && m.family == family)
            return m;
    if (known.size() >= 32)
        known.clear();
    const QFontMetricsF metrics(style.font());
    StyleMetrics m{family, style.size, style.weight, style.letterSpacing, style.lineHeight, 0, 1};
    m.line = style.lineHeight > 0 ? style.size * style.lineHeight : metrics.height();
    m.charWidth = qMax<qreal>(1, metrics.averageCharWidth());
    known << m;
    return known.last();
}

} // namespace

int estimatedTextHeight(const TextStyle &style, TextExtent text, int width, int maxLines)
{
    const StyleMetrics &metrics = metricsOf(style);
    const qreal line = metrics.line;
    const qreal perLine = qMax<qreal>(1, width / metrics.charWidth);
    // Breaks are added on top of the wrapped lines: 100 characters at 25 per line with one break
    // give 4 + 1 = 5 lines. Empty text still counts as one line.
    qsizetype lines = qsizetype(std::ceil(qreal(text.length) / perLine)) + text.breaks;
    lines = qMax<qsizetype>(1, lines);
    if (maxLines > 0)
        lines = qMin<qsizetype>(lines, maxLines);
    return int(std::ceil(qreal(lines) * line));
}

namespace {

// Fits its list again once a resize has let the list make and measure the
// rows now in view (their heights may differ from the estimates).
class RowsFit : public QObject {
public:
    RowsFit(LazyRows *list, int cap) : QObject(list), _list(list), _cap(cap)
    {
        list->installEventFilter(this);
        connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &RowsFit::fit);
    }

    void setCap(int cap) { _cap = cap; }

    void fit()
    {
        const int count = _list->rowCount();
        const int content = count == 0 ? 0 : _list->rowTop(count - 1) + _list->rowHeight(count - 1);
        const int height = qMin(_cap, content);
        // Setting the height resizes the list, which queues another fit; this check ends that loop
        // once the height has settled.
        if (_list->minimumHeight() != height || _list->maximumHeight() != height)
            _list->setFixedHeight(height);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the resize before the list does, so the fit is queued to run after the
        // list has handled it.
        if (watched == _list && event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, &RowsFit::fit, Qt::QueuedConnection);
        return false;
    }

private:
    LazyRows *_list;
    int _cap;
};

} // namespace

void fitToRows(LazyRows *list, int cap)
{
    RowsFit *fit = nullptr;
    // A list keeps one helper: a repeated call finds it among the children and only replaces its
    // cap.
    for (QObject *child : list->children())
        if (auto *found = dynamic_cast<RowsFit *>(child))
            fit = found;
    if (!fit)
        fit = new RowsFit(list, cap);
    fit->setCap(cap);
    fit->fit();
}

} // namespace halvo
