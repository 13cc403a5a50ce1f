/*
 * Shows and changes one agent's Google link, and wraps that view in a page that first reads the
 * agent's permissions. A load asks for the agent's own link and, only if there is none, asks the
 * other agents a few at a time, so their links can be offered for take-over. Starting, copying and
 * disconnecting set the busy flag, run their request through one helper that shows failures, and
 * clear the flag again; the last two also reload. The work runs in coroutines that can outlive the
 * widget, so they check a guarded pointer after waiting.
 */
#include "features/agents/GoogleConnection.h"

#include "application/Detached.h"
#include "application/FewAtATime.h"
#include "application/WorkspaceController.h"
#include "application/clients/CredentialClient.h"
#include "application/clients/PermissionClient.h"
#include "application/rules/SecretRules.h"
#include "application/rules/SecretTexts.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/ButtonLabel.h"
#include "design/DialogOverlay.h"
#include "design/FirstLoad.h"
#include "design/FlowLayout.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/Icons.h"
#include "design/Perform.h"
#include "design/ProgressRing.h"
#include "design/ScrollColumn.h"
#include "design/ThemedLabel.h"
#include "l10n/TextCut.h"
#include "platform/PlatformChannels.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

namespace halvo {

namespace {

// The most offers to take over another agent's connection: far more than a
// team connects one by one, while a team of thousands would fill the sheet.
constexpr qsizetype offerLimit = 100;
// The most of an agent's name an offer is given; its label cuts it further.
constexpr qsizetype offerNameLimit = 300;

// Changing the variant of a button that is already polished does not by itself make the style set
// it up again, so it is unpolished and polished by hand. The start button needs this because its
// look changes with the link and the offers.
void restyleButton(QPushButton *button, ButtonVariant variant)
{
    setButtonVariant(button, variant);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// How many other agents one load asks about their link at the same time.
constexpr qsizetype lookupsAtOnce = 8;

// The link of one agent; none when it has none. An answer dropped because it
// came for an account or address that is no longer the workspace's tells
// nothing about the link: the read is cancelled.
QCoro::Task<std::optional<QJsonObject>> readGoogleLink(ServiceReader reader, QString agentId)
{
    // Named before the awaits (g++ 12 mishandles temporaries inside co_await).
    const CredentialClient credentials(std::move(reader));
    QCoro::Task<std::optional<QJsonObject>> reading = credentials.list(std::move(agentId));
    const std::optional<QJsonObject> answer = co_await std::move(reading);
    if (!answer)
        throw ActionCancelled();
    co_return googleLink(*answer);
}

// What one load found: the agent's own link, else which of the other agents
// (in their order) have one.
struct GoogleLookups {
    std::optional<QJsonObject> link;
    QList<Agent> others;
    // linked[i] answers for others[i]. It gets its full size before the asking starts, because the
    // lookups write to their place by index and never append.
    std::vector<bool> linked;
    bool dropped = false;
};

// Whether another agent has a link, in its place of `found`; a failed lookup
// counts as none, a dropped one makes the whole load count as dropped.
QCoro::Task<void> lookUpGoogleLink(ServiceReader reader, QString agentId, std::shared_ptr<GoogleLookups> found,
                                   qsizetype index)
{
    // Both handlers end the exception here, so one agent's failure does not stop the lookups of
    // the others. If the second of three fails, its place keeps the false it was sized with and
    // the other two still count.
    try {
        QCoro::Task<std::optional<QJsonObject>> reading = readGoogleLink(std::move(reader), std::move(agentId));
        const std::optional<QJsonObject> link = co_await std::move(reading);
        found->linked[size_t(index)] = link.has_value();
    } catch (const ActionCancelled &) {
        // The load polls this flag to stop asking further agents, and checks it once more at the
        // end to discard the whole result.
        found->dropped = true;
    } catch (...) {
    }
}

} // namespace

// Filled needs both arguments false. With no link but one offer, the offer's own button is the
// filled one and the start button steps back to outlined.
GoogleStartLook googleStartLook(bool linked, bool offersTakeOver)
{
    return linked || offersTakeOver ? GoogleStartLook::outlined : GoogleStartLook::filled;
}

// Builds the widgets once. Later changes only switch their visibility, text and look in _show(),
// except for the offers, which _showOffers() replaces as a group.
GoogleConnection::GoogleConnection(Setup setup, const AppContext &app, QWidget *parent)
    : QWidget(parent), _setup(std::move(setup)), _app(app), _reader(app.workspace, app.service)
{
    setObjectName(QStringLiteral("google-connection"));
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *explanation = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    explanation->setObjectName(QStringLiteral("google-explanation"));
    // The sentence is put together inside the lambda, so each evaluation takes the agent's name
    // from the workspace as it is then, not as it was when the view was built.
    bindText(explanation, Text([this] {
                 const QString name = _agentName();
                 return Text(QStringLiteral("Connect your Google ") + _what()() + QStringLiteral(" so that ") + name
                                 + QStringLiteral(" can read and suggest events. The connection only applies to this "
                                                  "agent. A Google event is only created once you confirm it under "
                                                  "“Approvals”. Then you switch on under “Abilities” what should be "
                                                  "allowed."),
                             QStringLiteral("Verbinde deinen Google-") + _what()() + QStringLiteral(", damit ") + name
                                 + QStringLiteral(" Termine lesen und vorschlagen kann. Die Verbindung gilt nur für "
                                                  "diesen Agenten. Eingetragen wird ein Google-Termin erst, wenn du "
                                                  "ihn unter „Freigaben“ bestätigst. Danach schaltest du unter "
                                                  "„Fähigkeiten“ ein, was erlaubt sein soll."))();
             }));
    column->addWidget(explanation);

    _ring = new ProgressRing(20, ColorRole::primary, this);
    _ring->setObjectName(QStringLiteral("google-loading"));
    column->addWidget(_ring, 0, Qt::AlignLeft);

    _body = new QWidget(this);
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    // The offers get a container of their own, so that _show() can find their buttons through the
    // layout's parent without also meeting the three fixed buttons below.
    auto *offers = new QWidget(_body);
    _offers = new QVBoxLayout(offers);
    _offers->setContentsMargins(0, 0, 0, 0);
    _offers->setSpacing(8);
    body->addWidget(offers);

    _connected = new QWidget(_body);
    _connected->setObjectName(QStringLiteral("google-connected"));
    auto *connectedRow = new QHBoxLayout(_connected);
    connectedRow->setContentsMargins(0, 0, 0, 0);
    connectedRow->setSpacing(8);
    connectedRow->addWidget(new IconView(QString::fromLatin1(icons::check), 22, ColorRole::primary, _connected));
    auto *connectedText = new ThemedLabel({}, type.bodyLarge.withWeight(700), _connected);
    bindText(connectedText, {"Connected", "Verbunden"});
    connectedRow->addWidget(connectedText, 1);
    body->addWidget(_connected);

    auto *buttons = new QWidget(_body);
    auto *flow = new FlowLayout(buttons);
    _startButton = new QPushButton(buttons);
    _startButton->setObjectName(QStringLiteral("google-start"));
    _disconnectButton = new QPushButton(buttons);
    _disconnectButton->setObjectName(QStringLiteral("google-disconnect"));
    setButtonVariant(_disconnectButton, ButtonVariant::text);
    bindText(_disconnectButton, {"Disconnect", "Trennen"});
    _refreshButton = new QPushButton(buttons);
    _refreshButton->setObjectName(QStringLiteral("google-refresh"));
    setButtonVariant(_refreshButton, ButtonVariant::text);
    bindText(_refreshButton, {"Refresh status", "Status aktualisieren"});
    flow->addWidget(_startButton);
    flow->addWidget(_disconnectButton);
    flow->addWidget(_refreshButton);
    body->addWidget(buttons);
    column->addWidget(_body);

    _errorLabel = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::error), this);
    _errorLabel->setObjectName(QStringLiteral("google-error"));
    column->addWidget(_errorLabel);

    connect(_startButton, &QPushButton::clicked, this, [this] { startDetached(_start(), "starting the Google sign-in"); });
    connect(_disconnectButton, &QPushButton::clicked, this,
            [this] { startDetached(_disconnect(), "disconnecting Google"); });
    connect(_refreshButton, &QPushButton::clicked, this, [this] { startDetached(_load(), "loading the Google link"); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { _appStateChanged(state); });
    // Offer labels, the start button and the error line hold plain strings made in one language,
    // so they have to be filled again here. The bound texts are not part of this.
    onLanguageChange(this, [this] {
        _showOffers();
        if (_loaded)
            _show();
        _setError(_error);
    });
    // Puts the view into its loading state, with the ring shown and the body hidden, before the
    // first load has begun.
    _show();
    loadWhenFirstShown(this, [this] { return _load(); }, "loading the Google link");
}

// Gives an empty name when there is no workspace, no value in it yet, or no such agent, so callers
// can build their sentences without a check.
QString GoogleConnection::_agentName() const
{
    const std::optional<Agent> agent =
        _app.workspace && _app.workspace->value() ? _app.workspace->value()->agent(_setup.agentId) : std::nullopt;
    return agent ? agent->name() : QString();
}

Text GoogleConnection::_what() const
{
    return _setup.includesGmail ? Text("Calendar and Gmail", "Kalender und Gmail") : Text("Calendar", "Kalender");
}

void GoogleConnection::_appStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !_waiting)
        return;
    // Cleared before the load starts, so that switching away and back again during the load does
    // not start a second one. The following _show() hides the refresh button with it.
    _waiting = false;
    _show();
    startDetached(_load(), "loading the Google link");
}

QCoro::Task<void> GoogleConnection::_load()
{
    // The widget may be destroyed while this coroutine waits. After a wait, members may only be
    // touched once this pointer has been checked.
    QPointer<GoogleConnection> self(this);
    // A newer load (after a take-over, a disconnect, a refresh) stops this
    // one's asking, and only the newest shows what it found.
    const int generation = ++_generation;
    // Shared and not a member: lookups still under way keep it alive and can write to it after the
    // view is gone, and a newer load fills its own.
    auto found = std::make_shared<GoogleLookups>();
    // The agent itself and chat agents are left out, so they are neither asked nor offered.
    for (const Agent &other : std::as_const(_setup.otherAgents))
        if (other.id() != _setup.agentId && other.agentType() != AgentType::chat)
            found->others << other;
    found->linked.resize(size_t(found->others.size()));
    // Captures copies of the reader and the id and only a guarded pointer to the view, so the
    // requests do not depend on the widget staying alive.
    UserAction read = [self, generation, found, reader = _reader, agentId = _setup.agentId]() -> QCoro::Task<void> {
        const auto current = [self, generation] { return self && self->_generation == generation; };
        QCoro::Task<std::optional<QJsonObject>> reading = readGoogleLink(reader, agentId);
        found->link = co_await std::move(reading);
        // With a link of its own the agent needs no offers, so the other agents are not asked at
        // all.
        if (found->link)
            co_return;
        // A few at a time: a team of thousands must not start thousands of
        // requests in one turn, and a sheet closed meanwhile asks no more.
        QCoro::Task<void> asking = askFewAtATime(
            found->others.size(), lookupsAtOnce, [current, found] { return current() && !found->dropped; },
            [reader, found](qsizetype index) {
                return lookUpGoogleLink(reader, found->others[index].id(), found, index);
            });
        co_await std::move(asking);
        // Lookups may have been skipped by now, and a partial list would look like a full one.
        // Ending as cancelled keeps it from being shown.
        if (found->dropped || !current())
            throw ActionCancelled();
    };
    Text failure("The Google connection could not be loaded.", "Die Google-Verbindung konnte nicht geladen werden.");
    std::optional<QString> quiet;
    QCoro::Task<bool> acting = _act(std::move(read), std::move(failure), std::move(quiet));
    const bool done = co_await std::move(acting);
    // The pointer is tested first because the second test reads a member. If load 5 starts while
    // load 4 waits, load 4 ends here and leaves the display to load 5.
    if (!self || generation != _generation)
        co_return;
    // A failed or dropped load keeps what the last one found.
    if (done) {
        _link = found->link;
        _takeOver.clear();
        // Offers exist only without an own link. With others A, B, C and linked true, false, true,
        // the list becomes A, C in the same order.
        if (!_link)
            for (qsizetype i = 0; i < found->others.size(); ++i)
                if (found->linked[size_t(i)])
                    _takeOver << found->others[i];
        _showOffers();
    }
    // Set after a failed load too. Otherwise the ring would stay and the start button could not be
    // reached.
    _loaded = true;
    _show();
}

// Callers go by the result: the load takes over what it found, and copying and disconnecting read
// the link again, only when it is true.
QCoro::Task<bool> GoogleConnection::_act(UserAction action, Text failure, std::optional<QString> success)
{
    return performShowingFailure(
        this, std::move(action), std::move(success), [failure] { return failure(); },
        [this](const QString &text) { _setError(Text(text)); });
}

void GoogleConnection::_setBusy(bool busy)
{
    _busy = busy;
    // Only the start of work clears the error line. When work ends the line stays, so the failure
    // that was just reported can still be read.
    if (busy)
        _setError(std::nullopt);
    _show();
}

// The offers are built again only when they change (or the language does):
// a button pressed keeps its place and its focus while its work runs.
void GoogleConnection::_showOffers()
{
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. Without that, old labels and buttons would stay in the container.
    while (QLayoutItem *item = _offers->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const TypeScale &type = currentTheme().text;
    // QList::first() must not be asked for more than the list holds, hence the minimum: 3 links
    // give 3 offers, 150 give 100.
    for (const Agent &other : _takeOver.first(qMin(_takeOver.size(), offerLimit))) {
        const QString name = shownCut(other.name(), offerNameLimit);
        TextStyle caption = type.bodySmall.withWeight(700).withColor(ColorRole::onSurfaceVariant);
        caption.letterSpacing = 0.8;
        auto *label = new ThemedLabel(Text("ALREADY CONNECTED FOR ", "BEREITS VERBUNDEN BEI ")() + name.toUpper(),
                                      caption);
        _offers->addWidget(label);
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("google-copy-") + other.id());
        setButtonVariant(button, ButtonVariant::filled);
        button->setText(buttonLabel(Text(QStringLiteral("Take over connection from ") + name,
                                         QStringLiteral("Verbindung von ") + name + QStringLiteral(" übernehmen"))()));
        // The reload after a take-over builds new offers while the view is still busy. They start
        // out disabled, and _setBusy(false) enables them through _show().
        button->setEnabled(!_busy);
        // The agent is captured by value, since the list it comes from is cleared by the next
        // successful load.
        connect(button, &QPushButton::clicked, this,
                [this, other] { startDetached(_copy(other), "taking over a Google link"); });
        _offers->addWidget(button, 0, Qt::AlignLeft);
    }
}

// Works everything out again from the loaded, linked, waiting and busy state and the offers, so it
// can be called after any change of these. It does not rebuild the offers: when their list
// changes, _showOffers() must run as well.
void GoogleConnection::_show()
{
    _ring->setVisible(!_loaded);
    _body->setVisible(_loaded);
    for (QPushButton *button : _offers->parentWidget()->findChildren<QPushButton *>())
        button->setEnabled(!_busy);
    const bool linked = _link.has_value();
    _connected->setVisible(linked);
    restyleButton(_startButton, googleStartLook(linked, !_takeOver.isEmpty()) == GoogleStartLook::filled
                              ? ButtonVariant::filled
                              : ButtonVariant::outlined);
    _startButton->setText(linked ? Text("Reconnect with Google", "Neu mit Google verbinden")()
                                 : Text("Connect with Google", "Mit Google verbinden")());
    _disconnectButton->setVisible(linked);
    // A way to read the link by hand while the sign-in is open in the browser; coming back to the
    // app does the same by itself.
    _refreshButton->setVisible(_waiting);
    for (QPushButton *button : {_startButton, _disconnectButton, _refreshButton})
        button->setEnabled(!_busy);
}

// Keeps the text itself beside the label's string, so that a language change can pass it in again.
// No value empties and hides the line.
void GoogleConnection::_setError(std::optional<Text> error)
{
    _error = std::move(error);
    _errorLabel->setText(_error ? (*_error)() : QString());
    _errorLabel->setVisible(_error.has_value());
}

QCoro::Task<void> GoogleConnection::_start()
{
    // Nothing waits between this test and setting the flag, so two clicks in a row cannot both get
    // through, even if the second was already on its way when the buttons were disabled.
    if (_busy)
        co_return;
    QPointer<GoogleConnection> self(this);
    _setBusy(true);
    UserAction start = [self, reader = _reader, agentId = _setup.agentId, open = _setup.openUrl,
                        origin = _setup.accountsOrigin]() -> QCoro::Task<void> {
        std::optional<QJsonObject> answer;
        try {
            answer = co_await CredentialClient(reader).startGoogle(agentId);
        } catch (const AgentRuntimeException &error) {
            // Whatever the service says with it, 503 means the sign-in is not set up.
            if (error.status() == 503)
                throw AgentRuntimeException(Text("Google sign-in is not set up right now.",
                                                 "Die Google-Anmeldung ist gerade nicht eingerichtet.")());
            throw;
        }
        // No answer: it came for an account or address that is no longer the
        // workspace's, and there is nothing to open or to report.
        if (!answer || !self)
            throw ActionCancelled();
        const QJsonValue url = answer->value(QStringLiteral("url"));
        // The browser is opened only for a string that isGoogleSignInAddress() accepts for the
        // configured origin. Anything else ends as a failure before the view starts waiting.
        if (!url.isString() || !isGoogleSignInAddress(url.toString(), origin))
            throw AgentRuntimeException();
        // Set before the browser opens, because the app can lose and regain the front before the
        // call below returns. Set afterwards, that return would go unnoticed and the link would
        // not be read.
        self->_waiting = true;
        self->_show();
        // Strict parsing makes a malformed address an invalid QUrl where the tolerant mode would
        // try to repair it.
        const bool opened = co_await open(QUrl(url.toString(), QUrl::StrictMode));
        if (!self)
            throw ActionCancelled();
        if (!opened) {
            // No sign-in is under way, so the next return to the app must not be taken for its
            // end. The refresh button disappears when the busy flag is cleared below.
            self->_waiting = false;
            throw AgentRuntimeException(
                Text("The browser could not be opened.", "Der Browser konnte nicht geöffnet werden.")());
        }
    };
    Text failure = tryAgainText();
    std::optional<QString> quiet;
    co_await _act(std::move(start), std::move(failure), std::move(quiet));
    if (self)
        _setBusy(false);
}

// Takes the agent by value so that it lives in the coroutine's frame. The reload below can delete
// the button, and with it the copy its click handler holds.
QCoro::Task<void> GoogleConnection::_copy(Agent from)
{
    if (_busy)
        co_return;
    QPointer<GoogleConnection> self(this);
    _setBusy(true);
    UserAction copy = [reader = _reader, agentId = _setup.agentId, fromId = from.id()]() -> QCoro::Task<void> {
        const std::optional<QJsonObject> answer = co_await CredentialClient(reader).copyGoogle(agentId, fromId);
        // A dropped answer (another account or address by now) tells nothing,
        // and the view stays usable.
        if (!answer)
            throw ActionCancelled();
    };
    // The success text is made up front, as it has to be handed over together with the request.
    const QString name = _agentName();
    std::optional<QString> done = Text(QStringLiteral("Google is now also connected for ") + name + u'.',
                                       QStringLiteral("Google ist jetzt auch für ") + name + QStringLiteral(" verbunden."))();
    Text failure = tryAgainText();
    const bool copied = co_await _act(std::move(copy), std::move(failure), std::move(done));
    // The busy flag stays set during the reload, so no other action starts on a link that is about
    // to change. A view that is hidden by now skips the reload.
    if (copied && self && isVisible())
        co_await _load();
    if (self)
        _setBusy(false);
}

QCoro::Task<void> GoogleConnection::_disconnect()
{
    // Without a string id in the link there is nothing to name in the revoke request, so the user
    // is not even asked.
    if (_busy || !_link || !_link->value(QStringLiteral("id")).isString())
        co_return;
    QPointer<GoogleConnection> self(this);
    // Read before the question is shown: a load that ends while the dialog is open may replace the
    // link, and the request must name the one the user was asked about.
    const QString linkId = _link->value(QStringLiteral("id")).toString();
    const QString name = _agentName();
    const Text what = _what();
    const bool confirmed = co_await confirmAction(
        this, Text("Disconnect Google?", "Google trennen?")(),
        Text(name + QStringLiteral(" can then no longer access your Google ") + what() + u'.',
             name + QStringLiteral(" kann dann nicht mehr auf deinen Google-") + what() + QStringLiteral(" zugreifen."))(),
        Text("Disconnect", "Trennen")());
    // The busy flag is not set yet, so declining leaves nothing to undo.
    if (!self || !confirmed)
        co_return;
    _setBusy(true);
    UserAction remove = [reader = _reader, agentId = _setup.agentId, linkId]() -> QCoro::Task<void> {
        const std::optional<QJsonObject> answer = co_await CredentialClient(reader).revoke(agentId, linkId);
        if (!answer)
            throw ActionCancelled();
    };
    Text failure = tryAgainText();
    std::optional<QString> quiet;
    const bool removed = co_await _act(std::move(remove), std::move(failure), std::move(quiet));
    // With its own link gone, the agent may now be offered those of others, which this load looks
    // up.
    if (removed && self)
        co_await _load();
    if (self)
        _setBusy(false);
}

// Decides once, at construction, whether the user is signed in. Signed out, the page holds just a
// note and starts no load.
GooglePageView::GooglePageView(const PanelArguments &arguments, const AppContext &app, QUrl accountsOrigin,
                               QWidget *parent)
    : QWidget(parent), _arguments(arguments), _app(app), _accountsOrigin(std::move(accountsOrigin))
{
    setObjectName(QStringLiteral("google-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A page's body: its own scrolling column with the page's margins.
    auto *scroll = new ScrollColumn(600, this, {20, 8, 20, 24});
    outer->addWidget(scroll);
    _column = scroll->column();
    if (!ServiceReader(app.workspace, app.service).signedIn()) {
        auto *note = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
        note->setObjectName(QStringLiteral("google-signed-out"));
        bindText(note, {"Sign in to connect Google.", "Melde dich an, um Google zu verbinden."});
        _column->addWidget(note);
        return;
    }
    _ring = new ProgressRing(28, ColorRole::primary, this);
    _ring->setObjectName(QStringLiteral("google-page-loading"));
    _column->addWidget(_ring, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Once per view: the connection below keeps its own state (the wait for
    // the browser, an error) for as long as the page is open.
    loadWhenFirstShown(this, [this] { return _load(); }, "loading the agent's permissions");
}

QCoro::Task<void> GooglePageView::_load()
{
    QPointer<GooglePageView> self(this);
    std::optional<QJsonObject> answer;
    bool failed = false;
    try {
        answer = co_await PermissionClient(ServiceReader(_app.workspace, _app.service)).list(_arguments.agentId);
    } catch (...) {
        // Only noted here, so that one check of the view's existence below covers failure and
        // success before any widget is touched.
        failed = true;
    }
    if (!self)
        co_return;
    // Deleting a widget also takes it out of its layout, so the ring leaves no gap above what
    // follows.
    delete _ring;
    _ring = nullptr;
    // A dropped answer (the account or address changed meanwhile) leaves
    // nothing to show the connection with: the page says it could not load.
    if (failed || !answer) {
        auto *text = new ThemedLabel({}, currentTheme().text.bodyMedium, this);
        text->setObjectName(QStringLiteral("google-page-failure"));
        bindText(text, {"The Google connection could not be loaded. Check the connection to your Halvo server.",
                        "Die Google-Verbindung konnte nicht geladen werden. Prüfe die Verbindung zu deinem "
                        "Halvo-Server."});
        _column->addWidget(text, 0, Qt::AlignTop);
        co_return;
    }
    bool gmail = false;
    // The mere presence of the tool's entry counts, whatever its other fields say. A missing or
    // malformed list reads as an empty array and leaves Gmail out.
    for (const QJsonValue &item : answer->value(QStringLiteral("permissions")).toArray())
        if (item.isObject() && item.toObject().value(QStringLiteral("toolId")) == QJsonValue(QStringLiteral("google.gmail.read")))
            gmail = true;
    // Filled by position, so the values must follow the order of the members in Setup.
    GoogleConnection::Setup setup{_arguments.agentId, _arguments.otherAgents, gmail, externalOpener(_app),
                                  _accountsOrigin};
    // This view loads the link itself when it is first shown; only the Gmail answer is passed on
    // from here.
    _column->addWidget(new GoogleConnection(std::move(setup), _app, this));
    _column->addStretch(1);
}

} // namespace halvo
