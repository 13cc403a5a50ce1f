#pragma once
#include "design/TextBinding.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QSpacerItem;

namespace halvo {

class GlyphButton;
class ThemedLabel;

// Where a page's top bar has a back control: never, always, or only while the
// window is narrower than the desktop layout (where the page stands beside
// the list it was opened from).
enum class BackControl { none, always, narrowOnly };

// The bar at the top of a page of its own: an optional back control, the
// title, and actions at the end. It has no colour of its own (the page's
// background runs through it) and follows the app language.
class ScreenTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 56;

    // The back control has the key `<keys>-back` and the title `<keys>-title`;
    // without keys they are "back" and "screen-title".
    ScreenTopBar(Text title, BackControl back, const QString &keys = {}, QWidget *parent = nullptr);

    GlyphButton *backButton() const { return _back; }
    ThemedLabel *titleLabel() const { return _title; }
    void setTitle(Text title);
    // Puts `subtitle` below the title, in the title's place in the row.
    void setSubtitle(QWidget *subtitle);
    // Adds an action at the end of the bar.
    void addAction(QWidget *action);
    // Hides the back control while the page has nowhere to go back to (a
    // view embedded at its start); it shows again as its BackControl says.
    void setBackHidden(bool hidden);

signals:
    void backRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _placeBack();

    BackControl _backControl;
    bool _backHidden = false;
    GlyphButton *_back = nullptr;
    // Between the back control and the title; none while the control is hidden.
    QSpacerItem *_gap = nullptr;
    ThemedLabel *_title;
    QHBoxLayout *_row;
    QPointer<QWidget> _watchedWindow;
};

} // namespace halvo
