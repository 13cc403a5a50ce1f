#pragma once
#include <QPushButton>

class QVariantAnimation;

namespace halvo {

// The full-width main button of a form: a glyph before its label, or a small
// spinning ring while its work runs. The caller sets the label and the
// enabled state; busy only changes what stands before the label.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString &glyph, QWidget *parent = nullptr);

    void setGlyph(const QString &glyph);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _updateIcon();

    QString _glyph;
    bool _busy = false;
    qreal _angle = 0;
    QVariantAnimation *_spin;
};

} // namespace halvo
