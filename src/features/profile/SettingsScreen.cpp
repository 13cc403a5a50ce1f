/*
 * Shows the appearance, language and chat text size as groups of choice rows and stores what the
 * user picks. A tap does not mark a row by itself: it starts a controller call, and the marks move
 * when the controller's change signal reaches _update(), which compares each row with the stored
 * value. The rows therefore show what is stored, also after a failed call. LanguagePicker works
 * the same way but has no connection of its own, so its owner has to call setStored().
 */
#include "features/profile/SettingsScreen.h"

#include "application/Detached.h"
#include "application/SettingsOperations.h"
#include "application/WorkspaceController.h"
#include "application/rules/ChatTextSizes.h"
#include "application/rules/ProfileChoices.h"
#include "design/FormRows.h"
#include "design/Navigation.h"
#include "design/PageFrame.h"
#include "design/RunAction.h"
#include "design/ThemedLabel.h"

#include <QVBoxLayout>

namespace halvo {
namespace {

ThemedLabel *heading(Text text, const QString &key, TextStyle style)
{
    auto *label = new ThemedLabel(QString(), style);
    label->setObjectName(key);
    bindText(label, std::move(text));
    return label;
}

// Runs a settings change of the controller; a failure shows in the message bar.
void change(QWidget *page, const AppContext &app, ControllerCall call, const char *work)
{
    // Click handlers cannot await the action, so it runs detached.
    startDetached(runAction(page, app.workspace, std::move(call)), work);
}

} // namespace

// The stored code is used just for the first marking; later changes have to come in through
// setStored().
LanguagePicker::LanguagePicker(const AppContext &app, const QString &stored, QWidget *parent)
    : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("language-picker"));
    QList<QWidget *> rows;
    const QList<LanguageChoice> choices = languageChoices();
    // The index is captured so that the label can be looked up afresh when the text is needed
    // again. This relies on languageChoices() returning the same order on each call.
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // The handler runs long after this loop, so it captures its own copy of the code and not a
        // reference into the local list.
        const QString code = choices[i].code;
        // The device's row names the language in the app's current language.
        Text label([i] { return languageChoices().at(i).label; });
        auto *row = new ChoiceRow(choices[i].key, QString(), std::move(label), code == stored, [this, code] {
            change(this, _app, [code](WorkspaceController &w) { return SettingsOperations::of(w).setLanguage(code); }, "changing the language");
        });
        _rows.append({code, row});
        rows << row;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new FormGroup(std::nullopt, rows, GroupLook::card));
}

void LanguagePicker::setStored(const QString &code)
{
    // Goes through all rows, so the former choice is cleared in the same pass. A code that matches
    // no row leaves none chosen.
    for (const auto &[rowCode, row] : std::as_const(_rows))
        row->setChosen(rowCode == code);
}

SettingsScreen::SettingsScreen(const RouteMatch &, const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("settings-screen"));
    PageOptions options;
    options.keys = QStringLiteral("settings");
    options.onBack = [this] { backOrChats(this); };
    options.spacing = 8;
    PageFrame *page = PageFrame::fill(this, Text("Appearance & language", "Darstellung & Sprache"), options);
    QVBoxLayout *column = page->column();
    const TypeScale &text = currentTheme().text;
    const TextStyle muted =
        text.bodyMedium.withSize(14).withLineHeight(1.5).withColor(ColorRole::onSurfaceVariant);
    // The workspace has to be loaded before this screen is built, because the rows take their
    // first marks from it.
    const Workspace &workspace = *_app.workspace->value();

    column->addWidget(heading({"Just the way you like it.", "So, wie es dir gefällt."},
                              QStringLiteral("settings-headline"), text.headlineSmall));
    column->addWidget(heading({"Choose an appearance or follow your device's setting.",
                               "Wähle ein Erscheinungsbild oder folge der Einstellung deines Geräts."},
                              QStringLiteral("settings-intro"), muted));
    // The keys and icons are string literals, so the raw pointers stay valid; the rows receive
    // them as Latin-1 strings.
    struct AppearanceChoice {
        Appearance value;
        const char *key;
        const char *icon;
        Text label;
    };
    const QList<AppearanceChoice> appearances{
        {Appearance::system, "appearance-system", "brightness_auto", {"Like my device", "Wie mein Gerät"}},
        {Appearance::light, "appearance-light", "light_mode", {"Light", "Hell"}},
        {Appearance::dark, "appearance-dark", "dark_mode", {"Dark", "Dunkel"}},
    };
    QList<QWidget *> appearanceRows;
    for (const AppearanceChoice &choice : appearances) {
        const Appearance value = choice.value;
        auto *row = new ChoiceRow(QLatin1String(choice.key), QLatin1String(choice.icon), choice.label,
                                  workspace.appearance() == value, [this, value] {
                                      change(this, _app, [value](WorkspaceController &w) { return SettingsOperations::of(w).setAppearance(value); },
                                             "changing the appearance");
                                  });
        // The value is kept as an int beside its row, and _update() casts it back to compare it.
        _appearances.append({int(value), row});
        appearanceRows << row;
    }
    column->addWidget(new FormGroup(std::nullopt, appearanceRows, GroupLook::card));

    column->addSpacing(16);
    column->addWidget(heading({"Language", "Sprache"}, QStringLiteral("settings-language-title"), text.titleMedium));
    column->addWidget(heading({"Halvo and your agents use this language.",
                               "Halvo und deine Agenten verwenden diese Sprache."},
                              QStringLiteral("settings-language-intro"), muted));
    // Starts with the stored language; _update() keeps the picker current from then on.
    _language = new LanguagePicker(_app, workspace.language());
    column->addWidget(_language);

    column->addSpacing(16);
    column->addWidget(heading({"Chat font size", "Schriftgröße im Chat"}, QStringLiteral("settings-text-size-title"),
                              text.titleMedium));
    column->addWidget(heading({"Applies to messages and the input field in the chat, on this device.",
                               "Gilt für Nachrichten und Eingabefeld im Chat, auf diesem Gerät."},
                              QStringLiteral("settings-text-size-intro"), muted));
    QList<QWidget *> sizeRows;
    const QList<ChatTextSizeOption> sizes = chatTextSizeOptions();
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // The factor is both what gets stored and what scales the preview: a factor of 1.5 would
        // draw its label at 14 * 1.5 = 21.
        const double factor = sizes[i].factor;
        // Each label is drawn at its own size, as a preview.
        const TextStyle preview = text.bodyMedium.withSize(14 * factor).withLineHeight(0);
        // The label is read again by index, as in the language picker, so the order of
        // chatTextSizeOptions() must not change between calls.
        auto *row = new ChoiceRow(chatTextSizeKey(factor), QString(), Text([i] { return chatTextSizeOptions().at(i).label; }),
                                  workspace.chatTextScale() == factor,
                                  [this, factor] {
                                      change(this, _app,
                                             [factor](WorkspaceController &w) { return SettingsOperations::of(w).setChatTextScale(factor); },
                                             "changing the chat text size");
                                  },
                                  preview);
        _textSizes.append({factor, row});
        sizeRows << row;
    }
    column->addWidget(new FormGroup(std::nullopt, sizeRows, GroupLook::card));
    column->addStretch(1);

    // Connected last, as _update() uses the rows and the language picker built above.
    connect(_app.workspace, &WorkspaceController::changed, this, &SettingsScreen::_update);
}

void SettingsScreen::_update(const WorkspaceChange &change)
{
    // The other kinds of change cannot move a mark here, so they are skipped before the workspace
    // is read.
    if (!(change.everything || change.settings) || !_app.workspace || !_app.workspace->value())
        return;
    const Workspace &workspace = *_app.workspace->value();
    for (const auto &[value, row] : std::as_const(_appearances))
        row->setChosen(Appearance(value) == workspace.appearance());
    _language->setStored(workspace.language());
    // The factors are compared exactly, which works as long as the stored scale is one of the
    // offered values; any other scale leaves no size marked.
    for (const auto &[factor, row] : std::as_const(_textSizes))
        row->setChosen(factor == workspace.chatTextScale());
}

} // namespace halvo
