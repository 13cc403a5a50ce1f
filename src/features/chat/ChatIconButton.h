#pragma once
#include "design/ButtonSpinner.h"
#include "design/TextBinding.h"
#include "design/Theme.h"

#include <QAbstractButton>

namespace halvo {

// A round icon button of the chat page. It picks its colours when it paints,
// so it follows a switch of brightness; it can show itself selected (an open
// panel, an open menu), filled (send), or a turning ring instead of its glyph.
class ChatIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ChatIconButton(const QString &glyph, int glyphSize = 20, int extent = 40, QWidget *parent = nullptr);
    // A button with its view key and its label as tooltip and accessible name.
    static ChatIconButton *make(QWidget *parent, const QString &glyph, const QString &name, Text label,
                                int glyphSize = 20, int extent = 40);

    void setGlyph(const QString &glyph);
    QString glyph() const { return _glyph; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setFilled(bool filled);
    void setSpinning(bool spinning, int ringSize = 16);
    bool isSpinning() const { return _spinner.isSpinning(); }
    void setGlyphColor(ColorRole role);

    QSize sizeHint() const override { return {_extent, _extent}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _glyph;
    int _glyphSize;
    int _extent;
    bool _selected = false;
    bool _filled = false;
    int _ringSize = 16;
    ColorRole _glyphRole = ColorRole::onSurfaceVariant;
    ButtonSpinner _spinner;
};

} // namespace halvo
