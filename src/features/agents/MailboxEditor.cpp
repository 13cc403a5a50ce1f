/*
 * Builds a form for the details of a mailbox server and sends them as one JSON body through a save
 * step that the caller hands in. Typing re-checks whether saving is possible; a click starts a
 * coroutine that locks the form, awaits the step and then either reports the connection by signal
 * or shows an error and unlocks. The busy flag ties this together, as it gates editing, saving and
 * cancelling alike. The function at the end puts the form in a bottom sheet and turns its signals
 * into the sheet's blocked state and result.
 */
#include "features/agents/MailboxEditor.h"

#include "application/rules/SecretTexts.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/BottomSheet.h"
#include "design/BusyButton.h"
#include "design/HalvoStyle.h"
#include "design/ThemedLabel.h"
#include "domain/JsonWriter.h"
#include "features/agents/SecretFormParts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {
constexpr int mailboxPasswordLimit = 512;
constexpr int mailboxFieldLimit = 255;
// The first port becomes the preselected one, and the constructor relabels index 0 as the
// recommended 587, so the order matters.
const int mailboxPorts[] = {587, 465, 2525};
} // namespace

MailboxEditor::MailboxEditor(MailboxSaveStep save, QWidget *parent) : QWidget(parent), _save(std::move(save))
{
    setObjectName(QStringLiteral("mailbox-editor"));
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);

    auto *title = new ThemedLabel({}, type.headlineSmall, this);
    title->setObjectName(QStringLiteral("mailbox-editor-title"));
    bindText(title, {"Connect mailbox", "E-Mail-Postfach verbinden"});
    column->addWidget(title);
    auto *note = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    bindText(note, mailboxExplanation());
    column->addWidget(note);

    _host = new FormField(QStringLiteral("mailbox-host"), Text(QStringLiteral("Server")), mailboxFieldLimit, this);
    _host->setHint(Text(QStringLiteral("smtp.gmail.com")));
    // The flag is added to the ones FormField has set; assigning it alone would drop the hints
    // against prediction and learning.
    _host->edit()->setInputMethodHints(_host->edit()->inputMethodHints() | Qt::ImhUrlCharactersOnly);
    column->addWidget(_host);

    auto *portLabel = new ThemedLabel(QStringLiteral("Port"), type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    column->addWidget(portLabel);
    _port = new QComboBox(this);
    _port->setObjectName(QStringLiteral("mailbox-port"));
    _port->setAccessibleName(QStringLiteral("Port"));
    // The number is also stored as item data. _body() reads that, so the longer label of the first
    // item has no effect on the port sent.
    for (const int port : mailboxPorts)
        _port->addItem(QString::number(port), port);
    // The first item is the one with words in its label; the others are plain numbers and need no
    // translation.
    onLanguageChange(_port, [this] {
        _port->setItemText(0, Text("587 (recommended)", "587 (empfohlen)")());
    });
    column->addWidget(_port);

    _user = new FormField(QStringLiteral("mailbox-user"), {"User name", "Benutzername"}, mailboxFieldLimit, this);
    _user->setHint({"you@example.com", "du@beispiel.de"});
    _user->edit()->setInputMethodHints(_user->edit()->inputMethodHints() | Qt::ImhEmailCharactersOnly);
    column->addWidget(_user);

    _password = new FormField(QStringLiteral("mailbox-password"),
                              {"Password or app password", "Passwort oder App-Passwort"}, mailboxPasswordLimit, this);
    _password->hideCharacters(QStringLiteral("mailbox-password-show"), {"Show password", "Passwort anzeigen"},
                              {"Hide password", "Passwort verbergen"});
    column->addWidget(_password);

    _from = new FormField(QStringLiteral("mailbox-from"), {"Sender address (optional)", "Absenderadresse (optional)"},
                          mailboxFieldLimit, this);
    _from->setHint({"Leave empty = user name", "Leer lassen = Benutzername"});
    _from->edit()->setInputMethodHints(_from->edit()->inputMethodHints() | Qt::ImhEmailCharactersOnly);
    column->addWidget(_from);

    _imap = new FormField(QStringLiteral("mailbox-imap"),
                          {"Server for reading (optional)", "Server zum Lesen (optional)"}, mailboxFieldLimit, this);
    _imap->setHint({"Leave empty = automatic", "Leer lassen = automatisch"});
    _imap->edit()->setInputMethodHints(_imap->edit()->inputMethodHints() | Qt::ImhUrlCharactersOnly);
    column->addWidget(_imap);

    _error = makeFormError(QStringLiteral("mailbox-error"), this);
    column->addWidget(_error);

    _saveButton = new BusyButton(QStringLiteral("mail"), {"Connect and test", "Verbinden und testen"},
                                 {"Testing the sign-in …", "Teste die Anmeldung …"}, this);
    _saveButton->setObjectName(QStringLiteral("mailbox-save"));
    column->addWidget(_saveButton);
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("mailbox-cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    bindText(cancel, {"Cancel", "Abbrechen"});
    column->addWidget(cancel);
    _cancel = cancel;

    // These are the fields that canSave() looks at. Sender and reading server are optional, so
    // typing there cannot change the state of the button.
    for (FormField *field : {_host, _user, _password})
        connect(field->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });
    // The task runs on by itself; the click has nothing to wait for.
    connect(_saveButton, &QPushButton::clicked, this, [this] { this->save(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (!_busy)
            emit cancelled();
    });
    _refresh();
}

MailboxEditor::~MailboxEditor()
{
    // The child widgets are deleted later, by the base class destructor, so the field still exists
    // here.
    _password->edit()->clear();
}

bool MailboxEditor::canSave() const
{
    // The password is not trimmed, as spaces may belong to it: a single space counts as a password
    // but not as a host or user name.
    return !_busy && !_host->text().trimmed().isEmpty() && !_user->text().trimmed().isEmpty()
           && !_password->text().isEmpty();
}

QByteArray MailboxEditor::_body() const
{
    // Optional fields left empty are still sent, as empty strings. The port goes out as a number,
    // for example 587.
    JsonWriter json;
    json.beginObject()
        .field(QStringLiteral("host"), _host->text().trimmed())
        .field(QStringLiteral("port"), _port->currentData().toInt())
        .field(QStringLiteral("user"), _user->text().trimmed())
        .field(QStringLiteral("password"), _password->text())
        .field(QStringLiteral("from"), _from->text().trimmed())
        .field(QStringLiteral("imapHost"), _imap->text().trimmed())
        .endObject();
    return json.take();
}

QCoro::Task<void> MailboxEditor::save()
{
    if (!canSave())
        co_return;
    QPointer<MailboxEditor> self(this);
    // The copy lives in the coroutine's frame. A step that is itself a coroutine lambda reads its
    // captures from the function object, which must therefore outlast the await even if the form
    // is deleted meanwhile.
    const MailboxSaveStep step = _save;
    _busy = true;
    setFormError(_error, {});
    _refresh();
    // Sent before the request starts, so the sheet is already blocked while the step runs.
    emit busyChanged(true);
    QString failure;
    try {
        co_await step(_body());
    } catch (const AgentRuntimeException &error) {
        // A message from the service takes precedence over the fixed texts; the status is looked
        // at when there is none.
        if (error.message())
            failure = *error.message();
        else if (error.status() == 503)
            failure = Text("Saving not possible. The encrypted key store is not set up on the server.",
                           "Speichern nicht möglich. Der verschlüsselte Schlüsselspeicher ist auf dem Server nicht "
                           "eingerichtet.")();
        else
            failure = mailboxNotConnectedText()();
    } catch (...) {
        failure = Text("No connection. Please try again.", "Keine Verbindung. Bitte erneut versuchen.")();
    }
    // The form may have been deleted during the await. Up to here only locals are touched, so this
    // check must stay ahead of any use of a member.
    if (!self)
        co_return;
    // The flag falls before the signals go out, and the sheet is unblocked before connected() asks
    // it to finish.
    _busy = false;
    emit busyChanged(false);
    if (failure.isEmpty()) {
        // Clearing fires textChanged and so runs _refresh(), which is why this branch does not
        // call it itself.
        _password->edit()->clear();
        // A receiver may close the form, so no member is used after this signal.
        emit connected();
        co_return;
    }
    setFormError(_error, failure);
    _refresh();
}

void MailboxEditor::_refresh()
{
    for (FormField *field : {_host, _user, _password, _from, _imap})
        field->setEditable(!_busy);
    _port->setEnabled(!_busy);
    _cancel->setEnabled(!_busy);
    _saveButton->setBusy(_busy);
    // canSave() is false while busy, so this covers both incomplete input and a running test.
    _saveButton->setEnabled(canSave());
}

QCoro::Task<bool> openMailboxEditor(QWidget *context, MailboxSaveStep save)
{
    auto *editor = new MailboxEditor(std::move(save));
    BottomSheet *sheet = BottomSheet::open(context, editor, QStringLiteral("mailbox-sheet"));
    // The button is found by the object name given in the constructor; the two strings must stay
    // the same.
    sheet->setMainAction(editor->findChild<QPushButton *>(QStringLiteral("mailbox-save")));
    QObject::connect(editor, &MailboxEditor::busyChanged, sheet, [sheet](bool busy) { sheet->setBlocked(busy); });
    QObject::connect(editor, &MailboxEditor::connected, sheet, [sheet] { sheet->finish(true); });
    QObject::connect(editor, &MailboxEditor::cancelled, sheet, [sheet] { sheet->finish(); });
    const QVariant closed = co_await sheet->result();
    // An invalid QVariant converts to false, so a sheet that closes without a value counts as not
    // connected.
    co_return closed.toBool();
}

} // namespace halvo
