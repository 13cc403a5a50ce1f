/*
 * Shows whether an agent has a connected mailbox and lets the user connect, reconnect or
 * disconnect it. Loading reads the agent's credentials from the service, reduces them to a status
 * and displays it; the last status is kept so that a language change can redraw it. Connecting
 * opens the mailbox form with a step that sends the request, while disconnecting asks for
 * confirmation first, and both load the status again on success instead of changing it themselves.
 * The page's coroutines can outlive it, so they check a guarded pointer after waiting. A small
 * card with a button leads to the page.
 */
#include "features/agents/MailboxPage.h"

#include "application/Detached.h"
#include "application/WorkspaceController.h"
#include "application/clients/CredentialClient.h"
#include "application/rules/SecretTexts.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/BusyButton.h"
#include "design/ButtonGlyph.h"
#include "design/DialogOverlay.h"
#include "design/FirstLoad.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/LoadingView.h"
#include "design/MessageBar.h"
#include "design/PanelPage.h"
#include "design/ScrollColumn.h"
#include "design/SurfaceGroup.h"
#include "design/ThemedLabel.h"
#include "features/agents/MailboxEditor.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {
// Gives an empty name when there is no workspace, when it has no value yet or when it does not
// know the agent.
QString mailboxAgentName(const AppContext &app, const QString &agentId)
{
    const std::optional<Agent> agent =
        app.workspace && app.workspace->value() ? app.workspace->value()->agent(agentId) : std::nullopt;
    return agent ? agent->name() : QString();
}
} // namespace

std::chrono::milliseconds mailboxConnectTimeout(const AgentRuntime *service)
{
    // Without a service the default limits apply. A jsonRequest limit of 20 seconds gives 40 here.
    return 2 * (service ? service->timeouts() : AgentRuntimeTimeouts()).jsonRequest;
}

// The parameters are taken by value because the coroutine suspends: references to a caller's
// temporaries could be dangling when it resumes.
QCoro::Task<std::optional<bool>> connectMailbox(ServiceReader reader, QString agentId, QByteArray body,
                                                std::chrono::milliseconds timeout)
{
    const std::optional<QJsonObject> answer =
        co_await CredentialClient(reader).connectMailbox(std::move(agentId), std::move(body), timeout);
    // Only the JSON value true passes. A missing key, the string "true" or the number 1 ends in
    // the exception, just like no answer at all.
    if (!answer || answer->value(QStringLiteral("connected")) != QJsonValue(true))
        throw AgentRuntimeException();
    // There are three results: true, false, and no value when the answer has no boolean under this
    // key. _connect() treats the last one differently from false.
    const QJsonValue readable = answer->value(QStringLiteral("readable"));
    co_return readable.isBool() ? std::optional<bool>(readable.toBool()) : std::nullopt;
}

MailboxPageView::MailboxPageView(const PanelArguments &arguments, const AppContext &app, QWidget *parent)
    : QWidget(parent), _agentId(arguments.agentId), _app(app)
{
    setObjectName(QStringLiteral("mailbox-page"));
    const TypeScale &type = currentTheme().text;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _loading = new LoadingView({"Email mailbox", "E-Mail-Postfach"},
                               {"The mailbox could not be loaded right now.",
                                "Das Postfach konnte gerade nicht geladen werden."},
                               QStringLiteral("mailbox"), this);
    outer->addWidget(_loading);

    auto *scroll = new ScrollColumn(640);
    QVBoxLayout *column = scroll->column();
    column->setSpacing(16);
    auto *note = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant));
    bindText(note, mailboxExplanation());
    column->addWidget(note);

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("mailbox-status"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 14, 16, 14);
    rowLayout->setSpacing(16);
    _icon = new IconView(QStringLiteral("mail"), 24, ColorRole::primary, row);
    rowLayout->addWidget(_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new ThemedLabel({}, type.bodyLarge.withWeight(600), row);
    _title->setObjectName(QStringLiteral("mailbox-status-title"));
    _account = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), row);
    _account->setObjectName(QStringLiteral("mailbox-status-account"));
    texts->addWidget(_title);
    texts->addWidget(_account);
    rowLayout->addLayout(texts, 1);
    column->addWidget(new SurfaceGroup({row}));

    _connectButton = new BusyButton(QStringLiteral("mail"), {"Connect mailbox", "E-Mail-Postfach verbinden"});
    _connectButton->setObjectName(QStringLiteral("mailbox-connect"));
    column->addWidget(_connectButton);
    _disconnectButton = new QPushButton;
    _disconnectButton->setObjectName(QStringLiteral("mailbox-disconnect"));
    setButtonVariant(_disconnectButton, ButtonVariant::text);
    bindText(_disconnectButton, {"Disconnect", "Trennen"});
    column->addWidget(_disconnectButton, 0, Qt::AlignLeft);
    column->addStretch(1);
    _loading->setContent(scroll);

    // _show() sets plain strings that do not follow the language by themselves, so it runs again
    // with the status it kept.
    onLanguageChange(this, [this] { _show(_status); });
    connect(_connectButton, &QPushButton::clicked, this, [this] { startDetached(_connect(), "connecting a mailbox"); });
    connect(_disconnectButton, &QPushButton::clicked, this,
            [this] { startDetached(_disconnect(), "disconnecting a mailbox"); });
    connect(_loading, &LoadingView::retryRequested, this, [this] { startDetached(_load(), "loading the mailbox"); });
    loadWhenFirstShown(this, [this] { return _load(); }, "loading the mailbox");
}

QCoro::Task<void> MailboxPageView::_load()
{
    QPointer<MailboxPageView> self(this);
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would stay in the closure, which may be gone before the task ends.
    auto read = [](ServiceReader reader, QString agentId) -> QCoro::Task<MailboxStatus> {
        const std::optional<QJsonObject> answer = co_await CredentialClient(reader).list(std::move(agentId));
        // An answer without a credentials array is a failure. An empty array is valid and goes on
        // to mailboxStatus().
        if (!answer || !answer->value(QStringLiteral("credentials")).isArray())
            throw AgentRuntimeException();
        co_return mailboxStatus(answer->value(QStringLiteral("credentials")).toArray());
    };
    const ServiceReader reader(_app.workspace, _app.service);
    // As long as no content is shown, on the first load or a retry, the loading view awaits the
    // task itself. Without a result the page keeps the status it had.
    if (_loading->state() != LoadingView::State::content) {
        const std::optional<MailboxStatus> status = co_await _loading->load(read(reader, _agentId));
        if (self && status)
            self->_show(*status);
        co_return;
    }
    // A reload keeps the status on screen until the new one is there.
    const int serial = ++_reloads;
    std::optional<MailboxStatus> status;
    // The exception just leaves the status empty, so that success and failure both pass the check
    // below before anything on screen changes.
    try {
        status = co_await read(reader, _agentId);
    } catch (...) {
    }
    // A later reload has raised the counter: if reload 1 answers after reload 2 has started, 1
    // differs from 2 and its result is dropped, even a failure.
    if (!self || serial != _reloads)
        co_return;
    if (status)
        _show(*status);
    else
        _loading->showFailure();
}

void MailboxPageView::_show(const MailboxStatus &status)
{
    // On a language change the parameter refers to _status itself; the assignment then changes
    // nothing and the reads below stay valid.
    _status = status;
    _icon->setIconName(status.connected ? QStringLiteral("drafts") : QStringLiteral("mail"));
    _title->setText(status.connected ? Text("Connected", "Verbunden")() : Text("Not connected", "Nicht verbunden")());
    _account->setText(status.account);
    // The account line is also hidden for a connected mailbox without an account name, so no empty
    // line remains.
    _account->setVisible(status.connected && !status.account.isEmpty());
    _connectButton->setIdleText(status.connected ? Text("Reconnect and test", "Neu verbinden und testen")
                                                 : Text("Connect mailbox", "E-Mail-Postfach verbinden"));
    _disconnectButton->setVisible(status.connected);
    _refresh();
}

void MailboxPageView::_refresh()
{
    // _disconnect() is what sets _busy. Connecting leaves it alone, since the form keeps a busy
    // flag of its own.
    _connectButton->setEnabled(!_busy);
    _disconnectButton->setEnabled(!_busy);
}

QCoro::Task<void> MailboxPageView::_connect()
{
    if (_busy)
        co_return;
    QPointer<MailboxPageView> self(this);
    // Shared between this coroutine and the step, since either may outlive the other. A failed
    // attempt throws before the assignment, so the value comes from an attempt that connected,
    // even after several tries in the same form.
    auto readable = std::make_shared<std::optional<bool>>();
    const ServiceReader reader(_app.workspace, _app.service);
    const auto timeout = mailboxConnectTimeout(_app.service.get());
    // The step captures copies and not the page, so a request still running when the page is
    // deleted does not reach into it. The captures stay valid because the form keeps a copy of the
    // step while it runs.
    MailboxSaveStep step = [reader, agentId = _agentId, readable, timeout](QByteArray body) -> QCoro::Task<void> {
        *readable = co_await connectMailbox(reader, agentId, std::move(body), timeout);
    };
    const bool connected = co_await openMailboxEditor(this, std::move(step));
    if (!self || !connected)
        co_return;
    // Started detached, so the message below does not wait for the new status.
    startDetached(_load(), "loading the mailbox");
    // Only an explicit false brings the warning about reading; true and no value both give the
    // plain success text.
    showMessageBar(this, *readable == std::optional<bool>(false)
                             ? Text("Mailbox connected. That's enough for sending; signing in for reading failed "
                                    "(check the reading server).",
                                    "Postfach verbunden. Zum Senden reicht das; zum Lesen konnte ich mich nicht "
                                    "anmelden (Lese-Server prüfen).")()
                             : mailboxConnectedText()());
}

QCoro::Task<void> MailboxPageView::_disconnect()
{
    if (_busy)
        co_return;
    QPointer<MailboxPageView> self(this);
    const QString name = mailboxAgentName(_app, _agentId);
    Confirmation question;
    question.title = Text("Disconnect mailbox?", "Postfach trennen?")();
    question.text = name + Text(" can then no longer send emails.", " kann dann keine E-Mails mehr senden.")();
    question.action = Text("Disconnect", "Trennen")();
    question.actionKey = QStringLiteral("mailbox-disconnect-confirm");
    const bool confirmed = co_await confirmAction(this, question);
    if (!self || !confirmed)
        co_return;
    // Set after the confirmation, so declining leaves nothing to undo.
    _busy = true;
    _refresh();
    bool done = false;
    try {
        const std::optional<QJsonObject> answer =
            co_await CredentialClient(ServiceReader(_app.workspace, _app.service)).disconnectMailbox(_agentId);
        done = answer.has_value();
    } catch (...) {
        // The message needs the page as its parent, so the pointer is checked here as well, ahead
        // of the check after the block.
        if (self)
            showMessageBar(self, Text("No connection. Please try again.", "Keine Verbindung. Bitte erneut versuchen.")());
    }
    if (!self)
        co_return;
    // Reached after a failure too, so the buttons work again for another attempt.
    _busy = false;
    _refresh();
    if (done)
        startDetached(_load(), "loading the mailbox");
}

MailboxCard::MailboxCard(const PanelArguments &arguments, const AppContext &app, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mailbox-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *note = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    bindText(note, mailboxExplanation());
    column->addWidget(note);
    auto *manage = new QPushButton(this);
    manage->setObjectName(QStringLiteral("settings-mailbox"));
    setButtonVariant(manage, ButtonVariant::outlined);
    setButtonGlyph(manage, QStringLiteral("mail"), 18, ColorRole::primary);
    bindText(manage, {"Manage mailbox", "Postfach verwalten"});
    // Evaluated once, when the card is built.
    manage->setEnabled(ServiceReader(app.workspace, app.service).signedIn());
    column->addWidget(manage, 0, Qt::AlignLeft);
    // Arguments and context are captured by value, because the constructor's references may no
    // longer be valid when the click comes.
    connect(manage, &QPushButton::clicked, this, [this, arguments, app] {
        startDetached(showPanelPage(this, app, QString::fromLatin1(panels::mailboxPage),
                                    Text("Email mailbox", "E-Mail-Postfach"), arguments, QStringLiteral("mailbox-page")),
                      "showing the mailbox page");
    });
}

} // namespace halvo
