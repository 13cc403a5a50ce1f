#pragma once
#include "design/Theme.h"

#include <QTextLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace halvo {

// Plain text in one of the theme's text styles, with the style's letter spacing
// and line height. Never interprets markup, so untrusted text is safe here.
// Either wraps onto as many lines as it needs, or stays on one line and is cut
// with an ellipsis; a line feed in the text starts a new line.
class ThemedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ThemedLabel(const QString &text = {}, TextStyle style = {}, QWidget *parent = nullptr);
    ThemedLabel(const QString &text, TextRole role, QWidget *parent = nullptr);
    ~ThemedLabel() override;

    QString text() const { return _text; }
    void setText(const QString &text);
    const TextStyle &textStyle() const { return _style; }
    void setTextStyle(const TextStyle &style);
    void setColorRole(ColorRole role);
    // A colour that is not one of the theme's roles (a state colour), picked
    // when painting so that it follows a change of brightness.
    void setColor(std::function<QColor()> pick);
    // The colour the text is drawn in now.
    QColor color() const;
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return _alignment; }
    // One line, cut with an ellipsis when the width is short.
    void setSingleLine(bool singleLine);
    bool isSingleLine() const { return _singleLine; }
    // Wraps onto at most this many lines, the last cut with an ellipsis when
    // the text goes on; 0 (the default) allows as many as the text needs.
    void setMaximumLines(int lines);
    int maximumLines() const { return _maxLines; }
    // The text as drawn at the current width (with the ellipsis when cut).
    QString shownText() const;
    bool isElided() const { return shownText() != _text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !_singleLine; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line;
    struct Shaped;
    // What shaping the text found in the current font; made anew when the font
    // is another one than last time.
    Shaped &shaped() const;
    // The text laid out and cut at `width` as it is drawn.
    const Shaped &shapedAt(qreal width) const;
    // One line: the whole text on it, however wide.
    const Line &wholeLine() const;
    std::unique_ptr<Line> shapeLine(const QString &text) const;
    // Forgets what shaping found: the text or how it is laid out changed.
    void reshape();

    qreal lineHeight() const;
    // The text with its line breaks as the layout takes them.
    QString layoutString() const;
    // Lays the text out at `width`; returns the height it takes.
    qreal layoutText(QTextLayout &layout, qreal width) const;
    int naturalWidth() const;
    // The text from `start` on, on one line and cut to `width`.
    QString elidedTail(const QString &text, int start, qreal width) const;

    QString _text;
    TextStyle _style;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignTop;
    bool _singleLine = false;
    int _maxLines = 0;
    std::function<QColor()> _pickColor;
    // Shaping the text is most of what a label costs, and layouts ask for its
    // size many times over; a page repaints labels whose text has not changed.
    mutable std::unique_ptr<Shaped> _shaped;
};

} // namespace halvo
