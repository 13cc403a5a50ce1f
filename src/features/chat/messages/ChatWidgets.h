#pragma once
#include "design/GlyphButton.h"
#include "design/Theme.h"

#include <QAbstractButton>

#include <functional>

namespace halvo {

// A pill with an icon and a short label, cut with an ellipsis when long: a
// tool a message used, or a file it carries (then pressable, with a spinner
// while the file opens).
class MessageChip : public QAbstractButton {
    Q_OBJECT
public:
    MessageChip(const QString &glyph, const QString &label, int glyphSize, bool outlined, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    QString label() const { return _label; }
    QString glyph() const { return _glyph; }
    // The label as drawn at the chip's width: cut with an ellipsis when short.
    QString shownLabel() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QString _glyph;
    QString _label;
    int _glyphSize;
    bool _outlined;
    bool _busy = false;
    int _spin = 0;
    int _timer = 0;
};

} // namespace halvo
