#pragma once
#include <QPlainTextEdit>

namespace halvo {

// The number of lines `text` takes when laid out in `font` at `width` pixels;
// 1 for an empty text or a width that is not above 0.
int draftLines(const QString &text, const QFont &font, qreal width);

// The composer's text field: plain text, no frame, at most `maxLength`
// characters (longer input is cut at the bound), growing from one line up to
// `maxLines` and scrolling beyond; with no `maxLines` (0) it fills its place.
class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    ComposerField(int maxLength, int maxLines, QWidget *parent = nullptr);

    // The text size in pixels (the chat text scale applied), and the height of
    // a line as a multiple of it (0: the font's own line height).
    void setTextPixelSize(double pixels, double lineHeight = 0);
    double textPixelSize() const { return _pixels; }
    double lineHeight() const { return _lineHeight; }
    // Room at the right for a button laid over the field's corner.
    void setRightInset(int inset);
    int rightInset() const { return _rightInset; }
    // The muted hint shown while the field is empty.
    void setHint(const QString &hint);
    QString hint() const { return _hint; }
    // Lines the draft takes at the field's width less `less` pixels.
    int linesAt(int less) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class SpacedLines;

    void _clamp();
    void _fitHeight();

    int _maxLength;
    int _maxLines;
    double _pixels = 16;
    double _lineHeight = 0;
    int _rightInset = 8;
    bool _clamping = false;
    bool _sized = false;
    SpacedLines *_lines;
    QString _hint;
};

} // namespace halvo
