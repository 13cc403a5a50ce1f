#pragma once
#include "design/TextBinding.h"

#include <QPushButton>

class QVariantAnimation;

namespace halvo {

// The full-width main button of a form: a glyph and its idle label, or a
// small spinning ring and its busy label ("Saving …" unless told otherwise)
// while its work runs. Both labels follow the app language and show an "&"
// as it is. The caller sets the enabled state.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString &glyph, Text idle, QWidget *parent = nullptr);
    BusyButton(const QString &glyph, Text idle, Text busy, QWidget *parent = nullptr);

    void setGlyph(const QString &glyph);
    // The label while idle, for buttons whose task depends on the page's state.
    void setIdleText(Text idle);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _updateIcon();
    void _updateText();

    QString _glyph;
    Text _idle;
    Text _busyText;
    bool _busy = false;
    qreal _angle = 0;
    QVariantAnimation *_spin;
};

} // namespace halvo
