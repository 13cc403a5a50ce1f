/*
 * Builds the account page of the desktop layout and keeps it in step with two sources: the
 * workspace held in memory and the answers of the service. The constructor lays out the cards
 * once; after that _update copies workspace values into the existing widgets, and load fetches
 * usage and e-mail state. Both end in _showUsage, which decides which cards are visible and fills
 * the usage card from _usage, _emailVerified and _loaded. Choices made in the rows go out as
 * controller calls through runAction, while editing the name, changing the password and deleting
 * the account are handed to the callbacks in _actions.
 */
#include "features/profile/DesktopAccount.h"

#include "application/Detached.h"
#include "application/SettingsOperations.h"
#include "application/AccountOperations.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/AccountClient.h"
#include "application/clients/UsageClient.h"
#include "application/rules/ChatTextSizes.h"
#include "application/rules/ProfileChoices.h"
#include "design/FirstLoad.h"
#include "design/FlowLayout.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/Icons.h"
#include "design/PaceBar.h"
#include "design/PaceLegend.h"
#include "design/PageFrame.h"
#include "design/Perform.h"
#include "design/RunAction.h"
#include "design/Segments.h"
#include "design/SurfaceGroup.h"
#include "design/ThemedLabel.h"
#include "design/UsagePace.h"
#include "design/VersionInfo.h"
#include "design/WhatsNew.h"
#include "domain/JsonWriter.h"
#include "features/profile/ProfileParts.h"
#include "l10n/Language.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo {
namespace {

// Both colours are functions, not constants, because their addresses are handed to the icons and
// labels, which can then ask for the colour again after a switch of appearance.
QColor accent() { return usageColors().accountAccent; }
QColor dangerColor() { return cardColors().dangerInk; }

// The drop-downs of the rows: compact, in a row's height, unlike the app's fields.
const QString compactChoice = QStringLiteral("QComboBox { padding: 6px 12px; } QComboBox:focus { padding: 5px 11px; }");

// A glyph of the icon font in a colour that is not one of the theme's roles.
class TintedIcon : public QWidget {
public:
    TintedIcon(const QString &name, int size, std::function<QColor()> color, QWidget *parent)
        : QWidget(parent), _name(name), _size(size), _color(std::move(color))
    {
        // Two pixels of room on each side of the glyph, matching the offset in paintEvent: a glyph
        // of 19 gets a widget of 23. Mouse events pass through, so a click on the icon reaches the
        // row beneath it.
        setFixedSize(size + 4, size + 4);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is asked for at each paint, so a repaint is enough to follow the theme. The
        // device pixel ratio goes along so that the glyph is drawn for the screen's real
        // resolution.
        painter.drawPixmap(2, 2, iconPixmap(_name, _size, _color(), devicePixelRatioF()));
    }

private:
    QString _name;
    int _size;
    std::function<QColor()> _color;
};

// One row of the account card: icon, title, a muted value and an optional
// view at the end; tappable as a whole when it has an action.
class AccountRow : public QAbstractButton {
public:
    // An empty onTap makes a row that merely holds a control: it takes no clicks and no focus and
    // paints no highlight. The object names of the title and value labels are derived from the
    // key, so the key has to be unique on the page for a lookup by name to find the right one.
    AccountRow(const QString &key, const QString &icon, Text title, std::function<void()> onTap, bool danger = false)
    {
        setObjectName(key);
        setMinimumHeight(56);
        // The title is needed twice, as the accessible name here and as the visible label further
        // down, so it may be moved only at the second use.
        bindText(this, title, TextSlot::accessibleName);
        _layout = new QHBoxLayout(this);
        _layout->setContentsMargins(16, 8, 12, 8);
        _layout->setSpacing(14);
        _layout->addWidget(new TintedIcon(icon, 19, danger ? &dangerColor : &accent, this));
        auto *titleLabel = new ThemedLabel(QString(), currentTheme().text.bodyMedium.withWeight(600), this);
        titleLabel->setObjectName(key + QStringLiteral("-title"));
        titleLabel->setSingleLine(true);
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (danger)
            titleLabel->setColor(&dangerColor);
        bindText(titleLabel, std::move(title));
        _layout->addWidget(titleLabel);
        _value = new ThemedLabel(QString(), currentTheme().text.bodyMedium.withSize(14).withColor(ColorRole::onSurfaceVariant),
                                 this);
        _value->setObjectName(key + QStringLiteral("-value"));
        _value->setSingleLine(true);
        // The width the text asks for is ignored and the label lives on the stretch it gets in the
        // layout. A long name or address therefore cannot widen the row or push the trailing view
        // out of it.
        _value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _value->setAttribute(Qt::WA_TransparentForMouseEvents);
        _layout->addWidget(_value, 1);
        // Has to be read before onTap is moved into the click handler below; a moved-from function
        // no longer tells whether it held anything.
        _tappable = bool(onTap);
        if (onTap) {
            setCursor(Qt::PointingHandCursor);
            connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        } else {
            // Keyboard focus skips the row itself and goes straight to the control at its end.
            setFocusPolicy(Qt::NoFocus);
        }
    }

    ThemedLabel *value() const { return _value; }
    // Added after the stretching value label, so the view sits at the right edge. The layout makes
    // it a child of the row, which then owns it.
    void setTrailing(QWidget *trailing) { _layout->addWidget(trailing); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing but the highlight is painted here, since icon, labels and trailing view are
        // child widgets that draw themselves. Keyboard focus gets the same faint wash as hovering;
        // a pressed row gets twice that strength.
        if (!_tappable || !(underMouse() || isDown() || hasFocus()))
            return;
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(themeColor(ColorRole::onSurface), isDown() ? 0.10 : 0.05));
    }
    // QAbstractButton asks this before it treats a press as a click, so a row without an action
    // never goes down or emits clicked.
    bool hitButton(const QPoint &pos) const override { return _tappable && rect().contains(pos); }

private:
    QHBoxLayout *_layout;
    ThemedLabel *_value;
    bool _tappable = false;
};

// The cards of the page, with more room than the narrow profile's.
QWidget *card(QWidget *content, const QString &key) { return profileCard(content, key, {20, 16, 20, 18}); }

} // namespace

DesktopUsageFigure DesktopUsageFigure::of(const QJsonObject &usage)
{
    DesktopUsageFigure shown;
    const QJsonValue limit = usage.value(u"limit");
    shown.hasLimit = !limit.isUndefined() && !limit.isNull();
    if (shown.hasLimit) {
        const QJsonValue percentage = usage.value(u"percentage");
        shown.percent = std::clamp(percentage.isDouble() ? percentage.toDouble() : 0.0, 0.0, 100.0);
    }
    // Any use at all shows, even below half a percent.
    shown.figure = shown.percent > 0 && shown.percent < 1 ? 1 : roundHalfAway(shown.percent);
    return shown;
}

DesktopAccount::DesktopAccount(const AppContext &app, Actions actions, QWidget *parent)
    : QWidget(parent), _app(app), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("desktop-account"));
    PageOptions options;
    options.top = PageTop::none;
    options.maximumWidth = 820;
    options.margins = {40, 36, 40, 32};
    options.spacing = 16;
    PageFrame *page = PageFrame::fill(this, Text("My account", "Mein Konto"), options);
    QVBoxLayout *column = page->column();

    const TypeScale &text = currentTheme().text;
    _email = new ThemedLabel(QString(), text.bodyMedium.withSize(15).withColor(ColorRole::onSurfaceVariant));
    _email->setObjectName(QStringLiteral("account-email"));
    column->addWidget(_email);
    TextStyle greeting = text.headlineMedium.withSize(40).withWeight(800);
    _greeting = new ThemedLabel(QString(), greeting);
    _greeting->setObjectName(QStringLiteral("account-greeting"));
    column->addWidget(_greeting);

    _verify = card(_buildVerify(), QStringLiteral("account-verify"));
    column->addWidget(_verify);
    _usageCard = card(_buildUsage(), QStringLiteral("account-usage"));
    column->addWidget(_usageCard);
    column->addWidget(card(_buildAccount(), QStringLiteral("account-rows")));

    // The address of the service is not known here; _update passes it in from the workspace.
    _version = new VersionInfo(std::nullopt, false);
    column->addWidget(_version);
    auto *whatsNew = new QPushButton;
    whatsNew->setObjectName(QStringLiteral("account-whats-new"));
    whatsNew->setIcon(icon(QStringLiteral("auto_awesome"), 18, themeColor(ColorRole::primary)));
    bindText(whatsNew, {"What's new", "Was ist neu"});
    setButtonVariant(whatsNew, ButtonVariant::text);
    connect(whatsNew, &QPushButton::clicked, this, [this] { startDetached(showWhatsNew(this), "showing the news"); });
    column->addWidget(whatsNew, 0, Qt::AlignLeft);
    column->addStretch(1);

    connect(_app.workspace, &WorkspaceController::changed, this, &DesktopAccount::_update);
    // The order matters: refilling the drop-downs loses their selection, and the full _update
    // afterwards sets it again from the workspace.
    onLanguageChange(this, [this] {
        _fillChoices();
        _update(WorkspaceChange::all());
    });
    loadWhenFirstShown(this, [this] { return load(); }, "reading the account");
}

// Both buttons end in _confirmEmail, and the optional code tells them apart: a value confirms, no
// value asks for another message. Whether the card is visible is decided later by _showUsage.
QWidget *DesktopAccount::_buildVerify()
{
    // The request over the field and its buttons: the page's column is too
    // narrow for the sentence and all three in one row. The field and buttons
    // wrap rather than squeeze a label when they outgrow the card (the German
    // ones are longer).
    auto *content = new QWidget;
    auto *card = new QVBoxLayout(content);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(12);
    auto *ask = new ThemedLabel(QString(), currentTheme().text.bodyMedium.withWeight(600), content);
    ask->setObjectName(QStringLiteral("account-verify-text"));
    bindText(ask, {"Confirm e-mail: we sent you a 6-digit code.",
                   "E-Mail bestätigen: Wir haben dir einen 6-stelligen Code geschickt."});
    card->addWidget(ask);
    auto *controls = new QWidget(content);
    auto *row = new FlowLayout(controls, 12, 8);
    row->setContentsMargins(0, 0, 0, 0);
    card->addWidget(controls);
    _code = new QLineEdit(controls);
    _code->setObjectName(QStringLiteral("account-verify-code"));
    _code->setFixedWidth(130);
    _code->setMaxLength(6);
    // A hint to on-screen keyboards to offer digits; it does not filter what a hardware keyboard
    // types.
    _code->setInputMethodHints(Qt::ImhDigitsOnly);
    bindText(_code, Text(QStringLiteral("Code")), TextSlot::placeholder);
    bindText(_code, {"Confirmation code", "Bestätigungscode"}, TextSlot::accessibleName);
    row->addWidget(_code);
    auto *confirm = new QPushButton(controls);
    confirm->setObjectName(QStringLiteral("account-verify-confirm"));
    bindText(confirm, {"Confirm", "Bestätigen"});
    setButtonVariant(confirm, ButtonVariant::filled);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // The code and the success message are taken at the click, so the message is in the
        // language in use at that moment, not the one the page was built in.
        startDetached(_confirmEmail(_code->text().trimmed(), tx("E-mail confirmed.", "E-Mail bestätigt.")),
                      "confirming the e-mail");
    });
    row->addWidget(confirm);
    auto *again = new QPushButton(controls);
    again->setObjectName(QStringLiteral("account-verify-resend"));
    bindText(again, {"Send again", "Erneut senden"});
    setButtonVariant(again, ButtonVariant::text);
    connect(again, &QPushButton::clicked, this, [this] {
        startDetached(_confirmEmail(std::nullopt, tx("New code is on its way.", "Neuer Code ist unterwegs.")),
                      "asking for a new code");
    });
    row->addWidget(again);
    return content;
}

// Creates the parts of the card without any figures. The bar starts at zero with no expected mark
// and an unset track colour; _showUsage and _colourBar supply the real values.
QWidget *DesktopAccount::_buildUsage()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *title = new ThemedLabel(QString(), currentTheme().text.titleMedium.withSize(17).withWeight(800), content);
    bindText(title, {"Usage", "Nutzung"});
    header->addWidget(title);
    _usageStatus = new ThemedLabel(QString(), currentTheme().text.bodyMedium.withSize(14).withColor(ColorRole::onSurfaceVariant),
                                   content);
    _usageStatus->setObjectName(QStringLiteral("account-usage-status"));
    header->addWidget(_usageStatus, 1, Qt::AlignVCenter);
    auto *refresh = GlyphButton::make(content, QStringLiteral("refresh"), QStringLiteral("account-usage-refresh"),
                                      Text("Refresh", "Aktualisieren"), 20, 36, GlyphButton::Feel::standard);
    // Runs the same load as the first showing. Pressing it again while an answer is pending starts
    // a newer round, and the older one is then dropped.
    connect(refresh, &QAbstractButton::clicked, this, [this] { startDetached(load(), "reading the usage"); });
    header->addWidget(refresh);
    column->addLayout(header);
    _bar = new PaceBar(0, std::nullopt, accent(), QColor(), 7, Text("Normal today", "Heute normal"), content);
    _bar->setObjectName(QStringLiteral("account-usage-bar"));
    column->addWidget(_bar);
    _legendBox = new QWidget(content);
    auto *legendColumn = new QVBoxLayout(_legendBox);
    legendColumn->setContentsMargins(0, 0, 0, 0);
    legendColumn->setSpacing(8);
    column->addWidget(_legendBox);
    return content;
}

// Builds the rows and keeps pointers to the parts that _update changes later. The Segments and
// both drop-downs must exist before _fillChoices runs at the end, as it uses them unchecked.
QWidget *DesktopAccount::_buildAccount()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *rows = new DividedRows(content, column, 0);
    auto add = [rows](QWidget *row) { rows->add(row); };
    // The callback is looked up at the tap, and an empty one is skipped, since calling an empty
    // std::function throws.
    auto *name = new AccountRow(QStringLiteral("account-name"), QStringLiteral("person"), Text("Name", "Name"),
                                [this] { if (_actions.editName) _actions.editName(); });
    name->setTrailing(new IconView(QStringLiteral("edit"), 18, ColorRole::onSurfaceVariant, name));
    _nameValue = name->value();
    add(name);

    auto *appearance = new AccountRow(QStringLiteral("account-appearance"), QStringLiteral("palette"),
                                      {"Appearance", "Darstellung"}, nullptr);
    _appearance = new Segments({tx("Device", "Gerät"), tx("Light", "Hell"), tx("Dark", "Dunkel")}, 0, [this](int index) {
        // The segment's index is the enum value itself, and _update casts back the other way. The
        // order of the segments here and in _fillChoices must therefore follow the order of
        // Appearance.
        const Appearance value = Appearance(index);
        ControllerCall call = [value](WorkspaceController &w) { return SettingsOperations::of(w).setAppearance(value); };
        startDetached(runAction(this, _app.workspace, std::move(call)), "changing the appearance");
    }, appearance);
    _appearance->setObjectName(QStringLiteral("desktop-appearance"));
    appearance->setTrailing(_appearance);
    add(appearance);

    auto *language = new AccountRow(QStringLiteral("account-language"), QStringLiteral("translate"),
                                    {"Language", "Sprache"}, nullptr);
    _language = new QComboBox(language);
    _language->setObjectName(QStringLiteral("desktop-language"));
    bindText(_language, {"Language", "Sprache"}, TextSlot::accessibleName);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. That keeps
    // _update from sending a setting back to the controller when it merely shows it.
    connect(_language, &QComboBox::activated, this, [this](int index) {
        const QString code = _language->itemData(index).toString();
        ControllerCall call = [code](WorkspaceController &w) { return SettingsOperations::of(w).setLanguage(code); };
        startDetached(runAction(this, _app.workspace, std::move(call)), "changing the language");
    });
    _language->setMinimumHeight(44);
    _language->setStyleSheet(compactChoice);
    _language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    language->setTrailing(_language);
    add(language);

    auto *textSize = new AccountRow(QStringLiteral("account-text-size"), QStringLiteral("format_size"),
                                    {"Chat font size", "Schriftgröße im Chat"}, nullptr);
    _textSize = new QComboBox(textSize);
    _textSize->setObjectName(QStringLiteral("desktop-chat-text-size"));
    bindText(_textSize, {"Chat font size", "Schriftgröße im Chat"}, TextSlot::accessibleName);
    connect(_textSize, &QComboBox::activated, this, [this](int index) {
        const QVariant data = _textSize->itemData(index);
        // An entry without data falls back to the factor 1.0; otherwise the factor stored with the
        // entry by _fillChoices is sent.
        const double factor = data.isValid() ? data.toDouble() : 1.0;
        ControllerCall call = [factor](WorkspaceController &w) { return SettingsOperations::of(w).setChatTextScale(factor); };
        startDetached(runAction(this, _app.workspace, std::move(call)), "changing the chat text size");
    });
    _textSize->setMinimumHeight(44);
    _textSize->setStyleSheet(compactChoice);
    _textSize->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    textSize->setTrailing(_textSize);
    add(textSize);

    auto *password = new AccountRow(QStringLiteral("account-change-password"), QStringLiteral("lock_reset"),
                                    {"Change password", "Passwort ändern"},
                                    [this] { if (_actions.changePassword) _actions.changePassword(); });
    password->setTrailing(new IconView(QStringLiteral("chevron_right"), 20, ColorRole::onSurfaceVariant, password));
    _passwordRow = password;
    add(password);

    // Signing out goes directly to the controller, without a callback in _actions as the password
    // and deletion rows have.
    add(new AccountRow(QStringLiteral("account-sign-out"), QStringLiteral("logout"), {"Sign out", "Abmelden"}, [this] {
        ControllerCall call = [](WorkspaceController &w) { return AccountOperations::of(w).signOut(); };
        startDetached(runAction(this, _app.workspace, std::move(call)), "signing out");
    }));

    auto *remove = new AccountRow(QStringLiteral("account-delete"), QStringLiteral("delete_outline"),
                                  {"Delete account", "Konto löschen"},
                                  [this] { if (_actions.deleteAccount) _actions.deleteAccount(); }, true);
    // Here the value label holds a fixed explanation. It is bound to the language and left alone
    // by _update, unlike the value of the name row.
    bindText(remove->value(), {"Removes your account and all its data for good.",
                               "Entfernt dein Konto und alle seine Daten endgültig."});
    _deleteRow = remove;
    add(remove);
    _fillChoices();
    return content;
}

// Puts the choices into the current language. The segments are relabelled in place, the loop
// stopping at the shorter of the two lists, and so keep their selection. The drop-downs are
// emptied and refilled, which leaves them at their first entry until _update selects the stored
// value.
void DesktopAccount::_fillChoices()
{
    const QStringList segments{tx("Device", "Gerät"), tx("Light", "Hell"), tx("Dark", "Dunkel")};
    const QList<QAbstractButton *> buttons = _appearance->buttons();
    for (qsizetype i = 0; i < buttons.size() && i < segments.size(); ++i) {
        buttons[i]->setText(segments[i]);
        buttons[i]->setAccessibleName(segments[i]);
    }
    {
        // Clearing and adding entries moves the current index; the blocker keeps those moves from
        // being announced as changes.
        const QSignalBlocker quiet(_language);
        _language->clear();
        for (const LanguageChoice &choice : languageChoices())
            _language->addItem(choice.label, choice.code);
    }
    {
        const QSignalBlocker quiet(_textSize);
        _textSize->clear();
        for (const ChatTextSizeOption &option : chatTextSizeOptions())
            _textSize->addItem(option.label, option.factor);
    }
}

// Connected means that a workspace is loaded and has both a service address and an API token that
// is not empty. It is judged from stored values alone, without asking the service, so a request
// can still fail afterwards.
bool DesktopAccount::_connected() const
{
    if (!_app.workspace || !_app.workspace->value())
        return false;
    const Workspace &workspace = *_app.workspace->value();
    return workspace.agentServiceUrl() && workspace.apiToken() && !workspace.apiToken()->isEmpty();
}

void DesktopAccount::_update(const WorkspaceChange &change)
{
    // Changes that touch neither settings nor account are ignored, as nothing on the page depends
    // on them. Without a workspace the page keeps what it last showed.
    if (!(change.everything || change.settings || change.account) || !_app.workspace || !_app.workspace->value())
        return;
    const Workspace &workspace = *_app.workspace->value();
    const bool nameSet = isProfileNameSet(workspace.profileName());
    _email->setText(workspace.accountEmail().value_or(QString()));
    _greeting->setText(nameSet ? tx("Hello %1", "Hallo %1").arg(workspace.profileName())
                               : tx("My account", "Mein Konto"));
    _nameValue->setText(nameSet ? workspace.profileName() : tx("Not set", "Nicht gesetzt"));
    _appearance->setSelected(int(workspace.appearance()));
    {
        const QSignalBlocker quiet(_language);
        // findData gives -1 for a language that is not in the list; the maximum turns that into
        // the first entry instead of an empty box. The stored setting is not changed by this. The
        // text size below works the same way.
        _language->setCurrentIndex(std::max(0, _language->findData(workspace.language())));
    }
    {
        const QSignalBlocker quiet(_textSize);
        _textSize->setCurrentIndex(std::max(0, _textSize->findData(workspace.chatTextScale())));
    }
    const bool connected = _connected();
    // Being connected is not enough for these two rows: the workspace must also know the account's
    // e-mail address, which the deletion dialog needs for its confirmation.
    const bool account = connected && workspace.accountEmail();
    _passwordRow->setVisible(account);
    _deleteRow->setVisible(account);
    _version->setServiceUrl(workspace.agentServiceUrl());
    _showUsage();
}

void DesktopAccount::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The usage bar carries its colours: a switch of appearance gives it the
    // new ones. Nothing is rebuilt here, as the style still walks the widgets.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        _colourBar();
}

// Reads usage and account state and shows them together once both have ended. Without a connection
// it returns at once and leaves the earlier answers and _loaded as they are.
QCoro::Task<void> DesktopAccount::load()
{
    if (!_connected())
        co_return;
    QPointer<DesktopAccount> self(this);
    // Each round takes the next number. If a refresh starts round 2 while round 1 still waits,
    // round 1 finds 1 against 2 when it resumes and leaves without writing, so an old answer
    // cannot replace a newer one.
    const quint64 generation = ++_generation;
    const ServiceReader reader(_app.workspace, _app.service);
    // Any failure is no answer: the card says "Not available", the
    // confirmation card stays hidden.
    auto read = [](QCoro::Task<std::optional<QJsonObject>> request) -> QCoro::Task<std::optional<QJsonObject>> {
        try {
            co_return co_await std::move(request);
        } catch (const std::exception &) {
            co_return std::nullopt;
        }
    };
    // QCoro tasks start running when they are created, so both requests are under way before the
    // first is awaited and the wait is that of the slower one.
    QCoro::Task<std::optional<QJsonObject>> usageRead = read(UsageClient(reader).tokens());
    QCoro::Task<std::optional<QJsonObject>> meRead = read(AccountClient(reader).me());
    const std::optional<QJsonObject> usage = co_await std::move(usageRead);
    const std::optional<QJsonObject> me = co_await std::move(meRead);
    // The page may have been destroyed during the waits. The pointer has to be tested first,
    // because _generation is itself a member of the page.
    if (!self || generation != _generation)
        co_return;
    _usage = usage;
    // Only an explicit false asks for confirmation. A failed request, a missing field or a null
    // counts as verified, so the card does not appear on a guess.
    _emailVerified = !(me && me->value(u"emailVerified") == QJsonValue(false));
    // Set even when both requests failed; this is what moves the status on from "Loading …" to
    // "Not available".
    _loaded = true;
    _showUsage();
}

// Redraws the usage card from the stored answers without sending a request, so it can be called
// after any change. The legend is built anew each time, while the other widgets are kept.
void DesktopAccount::_showUsage()
{
    const bool connected = _connected();
    _verify->setVisible(connected && !_emailVerified);
    _usageCard->setVisible(connected);
    const DesktopUsageFigure shown = _usage ? DesktopUsageFigure::of(*_usage) : DesktopUsageFigure();
    const std::optional<UsagePace> pace = UsagePace::from(_usage, *_app.clock);
    if (!_loaded)
        _usageStatus->setText(tx("Loading …", "Lädt …"));
    else if (_usage && !shown.hasLimit)
        _usageStatus->setText(tx("No fixed monthly volume", "Kein festes Monatsvolumen"));
    else if (!_usage)
        _usageStatus->setText(tx("Not available", "Nicht verfügbar"));
    else {
        QString status = QString::number(shown.figure) + tx(" % used", " % verbraucht");
        if (const std::optional<QDateTime> reset = UsagePace::time(_usage->value(u"resetAt")))
            status += tx(" · reset on ", " · zurückgesetzt am ") + UsagePace::day(*reset);
        _usageStatus->setText(status);
    }
    // The pace counts in percent, the bar in fractions: an expected 55 becomes 0.55. Without an
    // expected value the bar gets no mark.
    const std::optional<double> expected =
        pace && pace->expectedPercent ? std::optional<double>(*pace->expectedPercent / 100) : std::nullopt;
    // The rounded figure is used so that bar and text agree: a share of 0.3 reads "1 %" and fills
    // 0.01 of the bar.
    _bar->setValues(shown.hasLimit ? double(shown.figure) / 100 : 0.0, expected);
    _colourBar();
    // Only direct children are collected, because deleting a legend also deletes its own children;
    // a recursive list would delete those twice. The layout is not a widget, so it stays and takes
    // the new entries.
    qDeleteAll(_legendBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    if (pace && pace->expectedPercent) {
        auto *legend = new PaceLegend(double(shown.figure), pace->expectedPercent,
                                      currentTheme().text.bodyMedium.withSize(13).withColor(ColorRole::onSurfaceVariant),
                                      _legendBox);
        _legendBox->layout()->addWidget(legend);
        auto *summary = new ThemedLabel(pace->summary(), currentTheme().text.bodyMedium.withSize(14).withWeight(600),
                                        _legendBox);
        summary->setObjectName(QStringLiteral("account-usage-summary"));
        _legendBox->layout()->addWidget(summary);
    }
    _legendBox->setVisible(pace && pace->expectedPercent);
}

// Chooses the bar's colour from the exact percentage, not the rounded figure. From 90 on the
// over-limit colour wins whatever the pace says. Below that a known pace decides alone, so 75
// keeps the accent if the pace does not warn; without a pace, 70 is where the near-limit colour
// begins.
void DesktopAccount::_colourBar()
{
    const double percent = _usage ? DesktopUsageFigure::of(*_usage).percent : 0;
    const std::optional<UsagePace> pace = UsagePace::from(_usage, *_app.clock);
    const UsageColors &colors = usageColors();
    QColor color = colors.accountAccent;
    if (percent >= 90)
        color = colors.accountBarOverLimit;
    else if (pace ? pace->warn() : percent >= 70)
        color = colors.accountBarNearLimit;
    _bar->setColor(color);
    _bar->setTrackColor(colors.track);
}

// Code and message are taken by value because the coroutine outlives the click handler that
// started it.
QCoro::Task<void> DesktopAccount::_confirmEmail(std::optional<QString> code, QString success)
{
    QPointer<DesktopAccount> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    // The action holds copies of the reader and the code and does not capture the page, so the
    // request itself does not depend on the page still being there.
    UserAction action = [reader, code]() -> QCoro::Task<void> {
        co_await AccountClient(reader).confirmEmail(code);
    };
    const bool done = co_await perform(this, std::move(action), success);
    // After a failure the typed code stays in the field, so it can be corrected and sent again.
    if (!done || !self)
        co_return;
    _code->clear();
    // Asks the service for the state instead of assuming it: the card goes away once the new
    // answer no longer says false. After a request for another code the same reading normally
    // leaves the card in place, with an empty field.
    co_await load();
}

} // namespace halvo
