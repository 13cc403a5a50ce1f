/*
 * Builds the legend once, in the constructor: a row with the used share at the left and, if given,
 * the expected share pushed to the right by a stretch. Each side is a box made by block, which
 * binds the caption to its text pair and writes the figure as fixed text.
 */
#include "design/PaceLegend.h"

#include "design/PaceBar.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/UsagePace.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

PaceLegend::PaceLegend(double usedPercent, std::optional<double> expectedPercent, TextStyle style, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pace-legend"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _used = block("Your usage", "Dein Verbrauch", usedPercent, style, false, QStringLiteral("pace-legend-used"));
    // block returns the figure, whose parent is the box that also holds the caption, so the box is
    // what goes into the row.
    row->addWidget(_used->parentWidget(), 0, Qt::AlignTop);
    row->addStretch(1);
    if (expectedPercent) {
        _expected = block("Normal today", "Heute normal", *expectedPercent, style, true,
                          QStringLiteral("pace-legend-expected"));
        row->addWidget(_expected->parentWidget(), 0, Qt::AlignTop);
    }
}

// Percent is already on the 0 to 100 scale, unlike the fractions PaceBar takes: 42 shows as "42
// %".
ThemedLabel *PaceLegend::block(const char *english, const char *german, double percent, TextStyle style, bool right,
                               const QString &key)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const Qt::Alignment side = right ? Qt::AlignRight : Qt::AlignLeft;
    auto *caption = new ThemedLabel(QString(), style, box);
    caption->setObjectName(key + QStringLiteral("-caption"));
    caption->setAlignment(side | Qt::AlignTop);
    bindText(caption, {english, german});
    column->addWidget(caption);
    TextStyle figureStyle = style.withSize(style.size + 7).withWeight(800);
    auto *figure = new ThemedLabel(QString::number(roundHalfAway(percent)) + QStringLiteral(" %"), figureStyle, box);
    figure->setObjectName(key);
    figure->setAlignment(side | Qt::AlignTop);
    figure->setColor(&PaceBar::markerColor);
    column->addWidget(figure);
    return figure;
}

} // namespace halvo
