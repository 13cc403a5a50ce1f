#pragma once
#include "design/Theme.h"

#include <QWidget>

namespace halvo {

// One glyph of the icon font in a theme colour, centred in its box. The colour
// is looked up when painting, so it follows a change of brightness.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(const QString &name, int glyphSize, ColorRole color, QWidget *parent = nullptr);

    QString iconName() const { return _name; }
    ColorRole colorRole() const { return _color; }
    void setColorRole(ColorRole color);
    void setIconName(const QString &name);

    QSize sizeHint() const override { return {_glyphSize, _glyphSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    int _glyphSize;
    ColorRole _color;
};

// A thin line in outlineVariant across the width, starting `indent` pixels
// from the start edge.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(int indent = 0, QWidget *parent = nullptr);
    int indent() const { return _indent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _indent;
};

} // namespace halvo
