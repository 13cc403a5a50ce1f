#pragma once
#include "design/TextBinding.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace halvo {

// A horizontal usage bar: the used share over a track, a pale zone up to the
// share an even pace would have used by now, and an upright marker there, with
// an optional caption under the marker.
class PaceBar : public QWidget {
    Q_OBJECT
public:
    PaceBar(double value, std::optional<double> expected, QColor color, QColor trackColor, double thickness,
            std::optional<Text> markerLabel = std::nullopt, QWidget *parent = nullptr);

    double value() const { return _value; }
    std::optional<double> expected() const { return _expected; }
    void setValues(double value, std::optional<double> expected);
    QColor color() const { return _color; }
    void setColor(QColor color);
    void setTrackColor(QColor color);
    // The caption under the marker in the current language, when it shows.
    std::optional<QString> caption() const;

    // The marker's left edge at a width of `width`.
    static double markerLeft(double width, double expected);
    // The caption's left edge: under the marker, kept within the bar.
    static double captionLeft(double width, double textWidth, double expected);
    // The marker's colour in the current theme (the legend's figures take it too).
    static QColor markerColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool showsCaption() const { return _expected && _markerLabel; }
    void updateAccessibleText();
    int totalHeight() const;

    double _value;
    std::optional<double> _expected;
    QColor _color;
    QColor _trackColor;
    double _thickness;
    std::optional<Text> _markerLabel;
};

} // namespace halvo
