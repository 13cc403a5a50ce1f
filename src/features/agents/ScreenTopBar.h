#pragma once
#include "design/TextBinding.h"

#include <QWidget>

class QHBoxLayout;

namespace halvo {

class GlyphButton;
class ThemedLabel;

// The bar at the top of a page of its own: an optional back control, the
// title, and actions at the end. It has no colour of its own (the page's
// background runs through it) and follows the app language.
class ScreenTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 56;

    // With `back`, the bar has a back control (key "back") that emits backRequested.
    ScreenTopBar(Text title, bool back, QWidget *parent = nullptr);

    GlyphButton *backButton() const { return _back; }
    ThemedLabel *titleLabel() const { return _title; }
    // Adds an action at the end of the bar.
    void addAction(QWidget *action);

signals:
    void backRequested();

private:
    GlyphButton *_back = nullptr;
    ThemedLabel *_title;
    QHBoxLayout *_row;
};

} // namespace halvo
