#pragma once
#include <QWidget>

class QVBoxLayout;

namespace halvo {

class GlyphButton;
class Text;
class ThemedLabel;

// The bar above an account page: a back control and the page's title.
class AccountTopBar : public QWidget {
    Q_OBJECT
public:
    explicit AccountTopBar(const Text &title, QWidget *parent = nullptr);
    GlyphButton *backButton() const { return _back; }

signals:
    void backRequested();

private:
    GlyphButton *_back;
    ThemedLabel *_title;
};

// Lays out an account page: the top bar when one is given, below it a
// scrolling column at most `maxWidth` wide and centred. Returns the column
// that takes the page's content.
QVBoxLayout *accountPageColumn(QWidget *page, int maxWidth, AccountTopBar *topBar = nullptr);

} // namespace halvo
