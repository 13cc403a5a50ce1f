#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

class QBoxLayout;

namespace halvo {

class Divider;

// Stacks rows in a layout with a divider between neighbours. The dividers
// follow the rows' visibility: one shows only between two rows that are
// shown, so hiding a row leaves neither a doubled divider nor one at an end.
class DividedRows : public QObject {
public:
    // The rows and dividers become children of owner; indent is the dividers'.
    DividedRows(QWidget *owner, QBoxLayout *layout, int indent);
    void add(QWidget *row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _update();
    QWidget *_owner;
    QBoxLayout *_layout;
    int _indent;
    QList<QPointer<QWidget>> _rows;
    QList<QPointer<Divider>> _dividers; // _dividers[i] sits above _rows[i + 1]
};

// A card with an outline that stacks its children with dividers between them.
class SurfaceGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int dividerIndent = 52;
    explicit SurfaceGroup(const QList<QWidget *> &children, QWidget *parent = nullptr);
    QList<QWidget *> items() const { return _items; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Outline;
    QList<QWidget *> _items;
    Outline *_outline;
};

// A plain column of rows with dividers between them.
class CompactGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int dividerIndent = 40;
    explicit CompactGroup(const QList<QWidget *> &children, QWidget *parent = nullptr);
    QList<QWidget *> items() const { return _items; }

private:
    QList<QWidget *> _items;
};

} // namespace halvo
