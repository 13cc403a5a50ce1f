#pragma once
#include "design/LazyRows.h"

#include <QFont>
#include <QString>

#include <compare>
#include <vector>

namespace halvo {

// A long plain text in monospace, one row per line, rows made only while they
// are in view: a file's text preview, a tool call's output. The user selects
// across lines by dragging (Shift extends, Ctrl+A takes all) and copies with
// Ctrl+C or the context menu; what is copied is the text itself, also where a
// selected line was cut or carried on for display.
class PreviewText : public LazyRows {
    Q_OBJECT
public:
    // What becomes of a line too long to lay out quickly: shown cut at
    // 12,000 characters with a mark (a file's preview, whose whole file is a
    // download away), or carried on in the next rows, 4,000 characters to a
    // row, so that all of it can be read (a tool call's output).
    enum class LongLines { cut, carriedOn };
    struct Look {
        int pixelSize = 13;
        // The height of a row as a multiple of the font's size.
        qreal lineHeight = 1.5;
        LongLines longLines = LongLines::cut;
        // Above 0 the view is as tall as its rows (and a sideways scroll bar
        // when a line is wider than the view), at most this; it scrolls beyond.
        int fitHeight = 0;
    };
    static constexpr qsizetype carriedOnLimit = 4000;

    // A place between two characters: a row, and a column of the row as shown.
    struct Place {
        int line = 0;
        qsizetype column = 0;
        friend auto operator<=>(const Place &, const Place &) = default;
    };

    explicit PreviewText(const QString &content, QWidget *parent = nullptr);
    PreviewText(const QString &content, const Look &look, QWidget *parent = nullptr);

    // The rows: one per line, more for a line carried on.
    int lineCount() const { return int(_starts.size()); }
    // The row as shown (cut when it is too long).
    QString shownLine(int line) const;
    const QFont &lineFont() const { return _font; }
    // Every row's height: the font's size times the look's line height.
    int lineHeight() const { return _lineHeight; }
    // The inner space left of every line.
    static constexpr int indent = 0;

    bool hasHeightForWidth() const override { return _look.fitHeight > 0; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    void select(Place anchor, Place caret);
    void selectAll();
    bool hasSelection() const { return _anchor != _caret; }
    // The selected part of the file's text, exactly as the file holds it.
    QString selectedText() const;
    // The selected columns of the shown line; empty when none is.
    std::pair<qsizetype, qsizetype> selectedColumns(int line) const;
    void copy() const;

signals:
    void selectionChanged();

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringView _line(int line) const;
    qsizetype _end(int line) const;
    // Where a place is in the file's text.
    qsizetype _offset(Place place) const;
    Place _placeAt(QPoint viewportPoint) const;
    void _dragTo(QPoint viewportPoint);
    void _showMenu(QPoint globalPoint);

    QString _content;
    Look _look;
    // Where each row begins in the content.
    std::vector<qsizetype> _starts;
    QFont _font;
    int _lineHeight = 20;
    int _textWidth = 0;
    Place _anchor;
    Place _caret;
    bool _dragging = false;
};

} // namespace halvo
