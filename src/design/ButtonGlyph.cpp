/*
 * Keeps a button's icon in step with the theme through a small QObject that is a child of the
 * button and filters its events. On a palette or style change it renders the glyph again in the
 * colour now held by its role; it is deleted along with the button.
 */
#include "design/ButtonGlyph.h"

#include "design/Icons.h"

#include <QAbstractButton>
#include <QEvent>

namespace halvo {

namespace {

class GlyphFollower : public QObject {
public:
    GlyphFollower(QAbstractButton *button, QString glyph, int size, ColorRole color)
        : QObject(button), _button(button), _glyph(std::move(glyph)), _size(size), _color(color)
    {
        setObjectName(QStringLiteral("button-glyph"));
        button->installEventFilter(this);
        apply();
    }

    void apply() { _button->setIcon(icon(_glyph, _size, themeColor(_color))); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _button && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
            apply();
        // The event is only observed, so the button still handles it itself.
        return false;
    }

private:
    QAbstractButton *_button;
    QString _glyph;
    int _size;
    ColorRole _color;
};

} // namespace

void setButtonGlyph(QAbstractButton *button, const QString &glyph, int size, ColorRole color)
{
    // Drops the follower of an earlier call, found by its object name; otherwise both would set
    // their icon on a theme change.
    delete button->findChild<QObject *>(QStringLiteral("button-glyph"), Qt::FindDirectChildrenOnly);
    new GlyphFollower(button, glyph, size, color);
    button->setIconSize(QSize(size, size));
}

} // namespace halvo
