#pragma once
#include "design/Theme.h"

#include <QWidget>

namespace halvo {

// A command word ("/memory") in bold monospace on one line, in a theme colour
// looked up when painting.
class CommandWordLabel : public QWidget {
    Q_OBJECT
public:
    CommandWordLabel(const QString &text, int pixelSize, ColorRole color, QWidget *parent = nullptr);
    QString text() const { return _text; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font;
    QString _text;
    ColorRole _color;
};

} // namespace halvo
