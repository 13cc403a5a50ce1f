/*
 * Builds the content of the news sheet: the release, a title, one row for each news item and a
 * button to go on. The constructor makes the whole column once, taking the items from newsItems()
 * and turning each into a widget with itemRow(). The sheet does not close itself; the button only
 * emits closeRequested, and whoever opened the sheet acts on it.
 */
#include "design/WhatsNewSheet.h"

#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/ThemedFill.h"
#include "design/ThemedLabel.h"
#include "design/WhatsNew.h"
#include "design/TextBinding.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {
namespace {

// The icon name is a bare pointer that the item does not own, so it must outlive the item, as a
// string literal does.
struct NewsItem {
    const char *icon;
    Text title;
    Text text;
};

// The rows appear in the order of this list. Each pair of texts gives English first, then German.
QList<NewsItem> newsItems()
{
    return {
        {"menu_book", {"Tidier knowledge", "Wissen aufgeräumt"},
         {"Knowledge is now a simple list. Tap an entry to change it.",
          "Wissen ist jetzt eine schlichte Liste. Tippe einen Eintrag an, um ihn zu ändern."}},
        {"chat_bubble_outline", {"Tidier chat", "Chat aufgeräumt"},
         {"A slimmer input field, short menus and agent settings neatly grouped.",
          "Schlankeres Eingabefeld, kurze Menüs und die Agenten-Einstellungen übersichtlich in Gruppen."}},
        {"person_outline", {"Tidier account", "Konto übersichtlicher"},
         {"The entries under Account are shorter and quicker to find.",
          "Die Einträge im Konto sind kürzer und schneller zu finden."}},
    };
}

QWidget *itemRow(const NewsItem &item, QWidget *parent)
{
    const TypeScale &text = currentTheme().text;
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *tile = new ThemedFill(ColorRole::primaryContainer, 12, row);
    // The tile keeps its size whatever the text beside it does; the icon of 22, centred in 40, has
    // 9 free on each side.
    tile->setFixedSize(40, 40);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new IconView(QString::fromLatin1(item.icon), 22, ColorRole::onPrimaryContainer, tile), 0,
                          Qt::AlignCenter);
    // Aligned to the top, so the tile stays level with the title when the body wraps onto several
    // lines.
    layout->addWidget(tile, 0, Qt::AlignTop);
    // Made without a parent: addLayout() below hands it to the row's layout, which then owns it.
    // The labels are children of the row itself.
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new ThemedLabel(QString(), text.titleMedium, row);
    bindText(title, item.title);
    column->addWidget(title);
    auto *body = new ThemedLabel(QString(), text.bodyMedium.withColor(ColorRole::onSurfaceVariant), row);
    bindText(body, item.text);
    column->addWidget(body);
    // The stretch gives the text all the width the tile leaves, which is the width the body wraps
    // at.
    layout->addLayout(column, 1);
    return row;
}

} // namespace

WhatsNewSheet::WhatsNewSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("whats-new"));
    const TypeScale &text = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 28);
    // The gaps differ from one place to the next, so each is added by hand; a general spacing
    // would be added on top of them.
    column->setSpacing(0);

    // Set directly rather than bound, as "Version" is the same word in both languages.
    auto *release = new ThemedLabel(QStringLiteral("Version ") + QLatin1String(whatsNewRelease),
                                    text.bodySmall.withWeight(600).withColor(ColorRole::primary), this);
    release->setObjectName(QStringLiteral("whats-new-version"));
    column->addWidget(release);
    column->addSpacing(6);
    auto *title = new ThemedLabel(QString(), text.headlineSmall, this);
    bindText(title, {"What's new", "Was ist neu"});
    title->setObjectName(QStringLiteral("whats-new-title"));
    column->addWidget(title);
    column->addSpacing(20);
    // The list made here lives until the loop ends, so the references to its items stay valid in
    // the body.
    for (const NewsItem &item : newsItems()) {
        column->addWidget(itemRow(item, this));
        column->addSpacing(16);
    }
    // Adds to the 16 already left after the last row, which makes 24 above the button.
    column->addSpacing(8);
    auto *close = new QPushButton(this);
    bindText(close, {"Continue", "Weiter"});
    close->setObjectName(QStringLiteral("whats-new-close"));
    setButtonVariant(close, ButtonVariant::filled);
    // Connects signal to signal: a click is passed on as closeRequested, with no slot in between.
    connect(close, &QPushButton::clicked, this, &WhatsNewSheet::closeRequested);
    column->addWidget(close);
}

} // namespace halvo
