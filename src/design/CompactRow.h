#pragma once
#include "design/Theme.h"
#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <optional>

namespace halvo {

class ThemedLabel;
class IconView;

// The pressed, hovered and focused look of a whole-row button: a soft layer
// (stronger while pressed) and a ring while it has the focus, both with
// corners of `radius` (square with 0).
void paintRowHighlight(QAbstractButton *row, double hoverAlpha = 0.06, qreal radius = 12);

// A tappable settings row: icon, title, an optional value at the end (never
// wider than 45 % of the window) and an optional chevron.
class CompactRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double valueWidthShare = 0.45;

    CompactRow(const QString &iconName, const QString &title, std::optional<QString> value,
               std::function<void()> onTap, bool danger = false, bool chevron = false, QWidget *parent = nullptr);

    ThemedLabel *titleLabel() const { return _title; }
    ThemedLabel *valueLabel() const { return _value; }
    IconView *iconView() const { return _icon; }
    IconView *chevronView() const { return _chevron; }
    bool isDanger() const { return _danger; }
    // Screens follow the workspace without rebuilding the row.
    void setValue(std::optional<QString> value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void limitValueWidth();

    IconView *_icon;
    ThemedLabel *_title;
    ThemedLabel *_value;
    IconView *_chevron = nullptr;
    bool _danger;
    QPointer<QWidget> _watchedWindow;
};

} // namespace halvo
