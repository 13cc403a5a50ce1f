#pragma once
#include <QList>
#include <QWidget>

namespace halvo {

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
