/*
 * Builds the sheet on which an agent's credentials are listed, added, replaced and revoked, and
 * from which a mailbox is connected. The view reads the list from the service into _entries and
 * draws rows from it; adding or replacing opens the editor form, which knows nothing of the
 * service and only calls the save step it was given. That step checks a new key against the newest
 * list, sends the body and throws on failure, and the form turns the exception into a message.
 * After a stored, revoked or connected entry the view loads the list again. Each coroutine that
 * may outlive its widget holds a QPointer and tests it after waiting, before it touches members.
 */
#include "features/agents/CredentialsView.h"

#include "application/Detached.h"
#include "application/clients/CredentialClient.h"
#include "application/rules/SecretRules.h"
#include "application/rules/SecretTexts.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/BottomSheet.h"
#include "design/BusyButton.h"
#include "design/ButtonGlyph.h"
#include "design/DialogOverlay.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/FirstLoad.h"
#include "design/LazyRows.h"
#include "design/LoadingView.h"
#include "design/MessageBar.h"
#include "design/RowHeights.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "domain/JsonWriter.h"
#include "features/agents/MailboxEditor.h"
#include "features/agents/MailboxPage.h"
#include "features/agents/SecretFormParts.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

constexpr int credentialLabelLimit = 80;
constexpr int credentialSecretLimit = 4096;

// The key becomes the object name, not visible text. The button belongs to the given parent, so
// callers need not delete it.
QPushButton *credentialTextButton(const QString &key, Text label, QWidget *parent, ButtonVariant variant = ButtonVariant::text)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(key);
    setButtonVariant(button, variant);
    bindText(button, std::move(label));
    return button;
}

// Reader and id come by value because a coroutine copies such parameters into its frame, so the
// read can go on after the caller has gone. A missing answer, or one whose "credentials" is not an
// array, throws. An empty array does not, so "nothing stored" stays distinct from "could not be
// read".
QCoro::Task<QList<QJsonObject>> readCredentialList(ServiceReader reader, QString agentId)
{
    const std::optional<QJsonObject> answer = co_await CredentialClient(reader).list(std::move(agentId));
    if (!answer || !answer->value(QStringLiteral("credentials")).isArray())
        throw AgentRuntimeException();
    co_return workspaceCredentials(answer->value(QStringLiteral("credentials")).toArray());
}

} // namespace

// --- The editor -------------------------------------------------------------

CredentialEditor::CredentialEditor(std::optional<QJsonObject> entry, CredentialSaveStep save, QWidget *parent)
    : QWidget(parent), _replacing(entry.has_value()), _save(std::move(save))
{
    setObjectName(QStringLiteral("credential-editor"));
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);

    auto *title = new ThemedLabel({}, type.headlineSmall, this);
    title->setObjectName(QStringLiteral("credential-editor-title"));
    bindText(title, _replacing ? Text("Replace credential", "Zugang ersetzen") : Text("Add credential", "Zugang hinzufügen"));
    column->addWidget(title);
    auto *note = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    bindText(note, {"The input does not end up in the chat. This agent can use the credential in selected Bash tasks.",
                    "Die Eingabe landet nicht im Chat. Dieser Agent kann den Zugang in ausgewählten Bash-Aufträgen "
                    "verwenden."});
    column->addWidget(note);

    _label = new FormField(QStringLiteral("credential-label"), {"Label", "Bezeichnung"}, credentialLabelLimit, this);
    _label->setHint({"e.g. GitLab for my project", "z. B. GitLab für mein Projekt"});
    column->addWidget(_label);

    _key = new FormField(QStringLiteral("credential-key"), {"Key for the agent", "Kennung für den Agenten"},
                         credentialKeyLimit, this);
    _key->setHelp({"Capital letters, digits and _. Start with a letter.",
                   "Großbuchstaben, Ziffern und _. Mit einem Buchstaben beginnen."});
    _key->setHint(Text(QStringLiteral("GITLAB_TOKEN")));
    // This is only a hint to on-screen keyboards. What is really typed is brought into shape by
    // the textEdited handler below.
    _key->edit()->setInputMethodHints(_key->edit()->inputMethodHints() | Qt::ImhPreferUppercase);
    column->addWidget(_key);

    auto *kindLabel = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    bindText(kindLabel, {"Type", "Art"});
    column->addWidget(kindLabel);
    _kind = new QComboBox(this);
    _kind->setObjectName(QStringLiteral("credential-kind"));
    bindText(_kind, {"Type", "Art"}, TextSlot::accessibleName);
    // The items start without text: the visible words are set by index in the callback below,
    // while the data beside them is what _body() sends. The order matters in three places: index 0
    // must stay apiToken and index 1 password, here, in the callback and where an existing entry
    // is filled in.
    _kind->addItem(QString(), QVariant(QStringLiteral("apiToken")));
    _kind->addItem(QString(), QVariant(QStringLiteral("password")));
    onLanguageChange(_kind, [this] {
        _kind->setItemText(0, Text("API token", "API-Token")());
        _kind->setItemText(1, Text("Password", "Passwort")());
    });
    column->addWidget(_kind);

    _secret = new FormField(QStringLiteral("credential-secret"),
                            _replacing ? Text("New token or new password", "Neuer Token oder neues Passwort")
                                       : Text("Token or password", "Token oder Passwort"),
                            credentialSecretLimit, this);
    _secret->hideCharacters(QStringLiteral("credential-secret-show"), {"Show value", "Wert anzeigen"},
                            {"Hide value", "Wert verbergen"});
    column->addWidget(_secret);

    _error = makeFormError(QStringLiteral("credential-error"), this);
    column->addWidget(_error);
    _saveButton = new BusyButton(QString(),
                                 _replacing ? Text("Replace credential", "Zugang ersetzen")
                                            : Text("Save for this agent", "Für diesen Agenten speichern"),
                                 this);
    _saveButton->setObjectName(QStringLiteral("credential-save"));
    _saveButton->setIconSize({0, 0});
    column->addWidget(_saveButton);
    _cancel = credentialTextButton(QStringLiteral("credential-cancel"), {"Cancel", "Abbrechen"}, this);
    column->addWidget(_cancel);

    // When replacing, label, key and type are filled in but the secret stays empty, so a new value
    // has to be typed. A type other than "password", or a missing one, selects index 0. The
    // signals are connected further down, so filling the fields triggers nothing yet.
    if (entry) {
        _label->edit()->setText(entry->value(QStringLiteral("label")).toString());
        _key->edit()->setText(credentialKey(entry->value(QStringLiteral("provider")).toString()));
        _kind->setCurrentIndex(entry->value(QStringLiteral("kind")) == QJsonValue(QStringLiteral("password")) ? 1 : 0);
    }
    // textEdited fires for the user's typing but not for setText, so writing the corrected key
    // back does not call this handler again. setText moves the cursor to the end, hence it is
    // remembered and put back, limited to the new length: a cursor at 6 in a key that shrinks to 5
    // characters ends at 5.
    connect(_key->edit(), &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString key = credentialKeyTyped(typed);
        if (key != typed) {
            const int cursor = _key->edit()->cursorPosition();
            _key->edit()->setText(key);
            _key->edit()->setCursorPosition(qMin(cursor, int(key.size())));
        }
    });
    // Key and secret are the two fields canSave() looks at. The label may be empty, so a change to
    // it need not update the button.
    for (FormField *field : {_key, _secret})
        connect(field->edit(), &QLineEdit::textChanged, this, [this] { _refresh(); });
    // The constructor's parameter is also called save and hides the method, so the method has to
    // be named through this.
    connect(_saveButton, &QPushButton::clicked, this, [this] { this->save(); });
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (!_saving)
            emit cancelled();
    });
    // Sets the first state by hand: with the secret still empty, the save button starts disabled.
    _refresh();
}

// The child widgets are still alive here, since QWidget deletes them after this body has run.
// Clearing a filled field emits textChanged and so runs _refresh() once more, which means the
// other fields must also still exist at this point.
CredentialEditor::~CredentialEditor()
{
    _secret->edit()->clear();
}

// The secret is tested as it stands, so one made of spaces counts as filled in. The key must pass
// the rule even when replacing, where it comes from the stored entry and cannot be edited. While a
// save runs the answer is false, which also keeps save() from starting twice.
bool CredentialEditor::canSave() const
{
    return !_saving && isCredentialKey(_key->text()) && !_secret->text().isEmpty();
}

// The provider is the workspace prefix followed by the key, the same form in which the list's
// entries are compared when one is added. The label loses its outer spaces, but the secret goes
// out just as its field returns it, because spaces may belong to it.
QByteArray CredentialEditor::_body() const
{
    JsonWriter json;
    json.beginObject()
        .field(QStringLiteral("provider"), QLatin1String(workspaceProviderPrefix) + _key->text())
        .field(QStringLiteral("label"), _label->text().trimmed())
        .field(QStringLiteral("kind"), _kind->currentData().toString())
        .field(QStringLiteral("secret"), _secret->text())
        .endObject();
    return json.take();
}

// Does nothing unless canSave() holds. While the step runs the form is locked; afterwards it
// either empties the secret and emits saved(), or unlocks with a message and keeps the input for
// another try.
QCoro::Task<void> CredentialEditor::save()
{
    if (!canSave())
        co_return;
    QPointer<CredentialEditor> self(this);
    // The step may be a lambda that is itself a coroutine and reads its captures from the function
    // object after each wait. The member dies with the form, so this copy in the coroutine's frame
    // keeps the captures alive until the step has ended.
    const CredentialSaveStep step = _save;
    _saving = true;
    setFormError(_error, {});
    _refresh();
    emit savingChanged(true);
    QString failure;
    try {
        co_await step(_body());
    } catch (const AgentRuntimeException &error) {
        // An error without a status becomes 0 and gets the general message. 409 can come from the
        // service or from the check for an existing key that the view's save step makes before
        // sending.
        const int status = error.status().value_or(0);
        failure = status == 409 ? Text("This key already exists. Open the existing credential and choose Replace.",
                                       "Diese Kennung ist bereits vorhanden. Öffne den bestehenden Zugang und wähle "
                                       "Ersetzen.")()
                  : status == 503
                      ? Text("Saving not possible. Check the server connection and whether the encrypted key store is "
                             "set up.",
                             "Speichern nicht möglich. Prüfe die Serververbindung und ob der verschlüsselte "
                             "Schlüsselspeicher eingerichtet ist.")()
                      : Text("The credential could not be saved. Check your input and try again.",
                             "Der Zugang konnte nicht gespeichert werden. Prüfe die Eingaben und versuche es erneut.")();
    } catch (...) {
        failure = Text("Saving not possible. Please try again.", "Speichern nicht möglich. Bitte erneut versuchen.")();
    }
    // The form may have been deleted during the wait. From here on members are touched, so this
    // test has to come first.
    if (!self)
        co_return;
    // The flag falls before the signal, and savingChanged(false) comes before saved(), so the
    // sheet is unblocked by the time it is told to finish.
    _saving = false;
    emit savingChanged(false);
    if (failure.isEmpty()) {
        // Emptying the field emits textChanged, which runs _refresh() and so ends the busy look;
        // that is why this branch does not call it. Nothing touches the form after saved(), as
        // that signal closes its sheet.
        _secret->edit()->clear();
        emit saved();
        co_return;
    }
    setFormError(_error, failure);
    _refresh();
}

// Derives the state of all controls from _saving and _replacing, so it can be called at any time
// and has to follow every change of _saving. The key names the credential, so when replacing it
// stays disabled even between saves; otherwise the value would be stored under another key.
void CredentialEditor::_refresh()
{
    _label->setEditable(!_saving);
    _key->setEditable(!_saving && !_replacing);
    _key->edit()->setEnabled(!_replacing);
    _kind->setEnabled(!_saving);
    _secret->setEditable(!_saving);
    _cancel->setEnabled(!_saving);
    _saveButton->setBusy(_saving);
    _saveButton->setEnabled(canSave());
}

// The result is true only when the sheet was finished with true, which happens after saved(). The
// sheet is the context of the three connections, so they end with it. The context widget is used
// before the first wait only and may go while the sheet is open.
QCoro::Task<bool> openCredentialEditor(QWidget *context, std::optional<QJsonObject> entry, CredentialSaveStep save)
{
    auto *editor = new CredentialEditor(std::move(entry), std::move(save));
    BottomSheet *sheet = BottomSheet::open(context, editor, QStringLiteral("credential-sheet"));
    QObject::connect(editor, &CredentialEditor::savingChanged, sheet, [sheet](bool saving) { sheet->setBlocked(saving); });
    QObject::connect(editor, &CredentialEditor::saved, sheet, [sheet] { sheet->finish(true); });
    QObject::connect(editor, &CredentialEditor::cancelled, sheet, [sheet] { sheet->finish(); });
    const QVariant closed = co_await sheet->result();
    co_return closed.toBool();
}

// --- The list ---------------------------------------------------------------

CredentialsView::CredentialsView(const PanelArguments &arguments, const AppContext &app, QWidget *parent)
    : QWidget(parent), _agentId(arguments.agentId), _app(app), _reader(app.workspace, app.service)
{
    setObjectName(QStringLiteral("credentials"));
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 16, 0);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    auto *title = new ThemedLabel({}, type.headlineSmall, this);
    title->setObjectName(QStringLiteral("credentials-title"));
    bindText(title, {"Credentials", "Zugangsdaten"});
    head->addWidget(title, 1);
    auto *close = GlyphButton::make(this, QStringLiteral("close"), QStringLiteral("credentials-close"),
                                    {"Close", "Schließen"});
    head->addWidget(close);
    column->addLayout(head);
    // The view does not know the overlay it is shown in, so it walks up its parents and finishes
    // the nearest one. The return keeps an outer overlay open. Without an overlay above it, the
    // click does nothing.
    connect(close, &QAbstractButton::clicked, this, [this] {
        for (QWidget *up = parentWidget(); up; up = up->parentWidget())
            if (auto *overlay = qobject_cast<Overlay *>(up)) {
                overlay->finish();
                return;
            }
    });

    auto *note = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    bindText(note, {"Only for this agent. Values are stored encrypted on the server and not shown here again.",
                    "Nur für diesen Agenten. Werte werden verschlüsselt auf dem Server gespeichert und hier nicht "
                    "wieder angezeigt."});
    column->addWidget(note);
    _mailboxButton = credentialTextButton(QStringLiteral("connect-mailbox"), {"Connect mailbox", "E-Mail-Postfach verbinden"},
                                this, ButtonVariant::outlined);
    setButtonGlyph(_mailboxButton, QStringLiteral("mail"), 18, ColorRole::primary);
    column->addWidget(_mailboxButton, 0, Qt::AlignLeft);

    // The list, or a line of its own when it could not be loaded; a reload
    // keeps what is shown until it ends.
    _loading = LoadingView::line(Text("Credentials could not be loaded.", "Zugangsdaten konnten nicht geladen werden."),
                                 QStringLiteral("credentials"), this);
    _loading->setKeepsShownWhileReloading(true);
    auto *listArea = new QWidget;
    _listStack = new QStackedLayout(listArea);
    _empty = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), listArea);
    _empty->setObjectName(QStringLiteral("credentials-empty"));
    bindText(_empty, {"No credentials stored yet. Add an API token or a service password.",
                      "Noch keine Zugangsdaten hinterlegt. Füge einen API-Token oder ein Dienst-Passwort hinzu."});
    auto *emptyPage = new QWidget(listArea);
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addWidget(_empty);
    emptyLayout->addStretch(1);
    // The order of adding sets the page numbers that _showList() uses: 0 is this note, 1 the rows.
    _listStack->addWidget(emptyPage);

    // Rows only for what is in view: a list of any length costs a screenful.
    _list = new LazyRows(listArea);
    _list->setObjectName(QStringLiteral("credentials-list"));
    _listStack->addWidget(_list);
    _loading->setContent(listArea);
    column->addWidget(_loading, 1);

    _addButton = new QPushButton(this);
    _addButton->setObjectName(QStringLiteral("credentials-add"));
    setButtonVariant(_addButton, ButtonVariant::filled);
    setButtonGlyph(_addButton, QStringLiteral("add"), 20, ColorRole::onPrimary);
    bindText(_addButton, {"Add credential", "Zugang hinzufügen"});
    column->addWidget(_addButton);

    connect(_loading, &LoadingView::retryRequested, this, [this] { startDetached(_load(), "loading credentials"); });
    connect(_addButton, &QPushButton::clicked, this,
            [this] { startDetached(_edit(std::nullopt), "adding a credential"); });
    connect(_mailboxButton, &QPushButton::clicked, this, [this] { startDetached(_mailbox(), "connecting a mailbox"); });
    // The rows are built afresh so that their texts follow the language. Before a list has arrived
    // there is nothing to rebuild, and _showList() must not run without one.
    onLanguageChange(this, [this] {
        if (_entries)
            _showList();
    });
    loadWhenFirstShown(this, [this] { return _load(); }, "loading credentials");
}

void CredentialsView::showEvent(QShowEvent *event)
{
    // The height is taken anew at each show event. A window 1000 high gives 1000 * 9 / 10 - 48 =
    // 852.
    QWidget::showEvent(event);
    // Nine tenths of the window, whatever the list holds.
    if (window())
        setMinimumHeight(window()->height() * 9 / 10 - 48);
}

// Result and flag are set before the signal, because a waiting save reads both as soon as
// finished() wakes it. No entries means that the load failed; an empty list means that there are
// none.
void CredentialListLoad::end(std::optional<QList<QJsonObject>> entries)
{
    _entries = std::move(entries);
    _ended = true;
    emit finished();
}

// Loads may overlap, for instance when a save asks for a reload while an earlier one still runs.
// Each becomes _latestLoad before it starts waiting, and one that has been overtaken drops its
// result.
QCoro::Task<void> CredentialsView::_load()
{
    QPointer<CredentialsView> self(this);
    auto load = std::make_shared<CredentialListLoad>();
    _latestLoad = load;
    // The saves that wait for this load learn what it brought, also when the
    // view has gone meanwhile.
    auto read = [](ServiceReader reader, QString agentId,
                   std::shared_ptr<CredentialListLoad> load) -> QCoro::Task<QList<QJsonObject>> {
        // The read uses its parameters alone and nothing of the view, so it can finish after the
        // view is gone.
        std::optional<QList<QJsonObject>> entries;
        try {
            entries = co_await readCredentialList(reader, std::move(agentId));
        } catch (...) {
        }
        // This has to happen after a failure too, and before the throw: a save waiting in
        // _currentList() would otherwise never wake. The exception then tells the loading view
        // that there is nothing to show.
        load->end(entries);
        if (!entries)
            throw AgentRuntimeException();
        co_return *entries;
    };
    std::optional<QList<QJsonObject>> entries = co_await _loading->load(read(_reader, _agentId, load));
    // If load A ends after load B has started, _latestLoad is B and A's list is left out, so an
    // older answer cannot replace a newer one.
    if (!self || _latestLoad != load)
        co_return;
    _entries = std::move(entries);
    if (_entries)
        _showList();
}

QCoro::Task<QList<QJsonObject>> CredentialsView::_currentList()
{
    // The list the newest load brings: the first one, or the reload after a
    // save, may still be on its way.
    QPointer<CredentialsView> self(this);
    // Copied before the first wait, since the request at the end may have to run when the view no
    // longer exists.
    const ServiceReader reader = _reader;
    const QString agentId = _agentId;
    std::shared_ptr<CredentialListLoad> load = _latestLoad;
    while (load) {
        // An ended load has already emitted finished() and will not do so again, so waiting for it
        // would never end.
        if (!load->ended())
            co_await qCoro(load.get(), &CredentialListLoad::finished);
        // With the view gone no newer load can be learned of, so this one has to do. Otherwise the
        // loop ends once the load it waited for is still the newest: if B started while A was
        // awaited, it goes round again for B.
        if (!self || self->_latestLoad == load)
            break;
        load = self->_latestLoad; // a newer load started meanwhile
    }
    // Reached without a load if none has started yet. An empty list counts as an answer here; only
    // a failed load leads to the new request, and an error from that reaches the caller.
    if (load && load->entries())
        co_return *load->entries();
    // No list to go by (the last load failed): ask the service.
    co_return co_await readCredentialList(reader, agentId);
}

void CredentialsView::_showList()
{
    // Needs _entries to hold a list, which callers check. For an empty one the old rows are
    // removed before the note is shown, so no row builder is left that would look up an entry.
    if (_entries->isEmpty()) {
        _list->setRows(0, 1, {});
        _listStack->setCurrentIndex(0);
        return;
    }
    // Every row is as tall as the first: one line of title and one of details,
    // each cut to fit, beside the buttons.
    QWidget *sample = _makeRow(0, nullptr);
    const int height = sample->sizeHint().height();
    delete sample;
    _list->setRows(int(_entries->size()), height,
                   [this](int index, QWidget *parent) { return _makeRow(index, parent); }, LazyRows::From::kept);
    _listStack->setCurrentIndex(1);
    _refresh();
}

QWidget *CredentialsView::_makeRow(int index, QWidget *parent)
{
    const TypeScale &type = currentTheme().text;
    // A copy, which the button handlers below capture in turn. A reload may replace _entries while
    // the row is still on screen, and an index could then point at another credential.
    const QJsonObject entry = _entries->at(index);
    const QString key = shownCut(credentialKey(entry.value(QStringLiteral("provider")).toString()), rowTextLimit);
    // Only a real JSON true counts; a missing value or one of another type shows the entry as
    // revoked.
    const bool connected = entry.value(QStringLiteral("connected")) == QJsonValue(true);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("credential-row-%1").arg(index));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 10, 0, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Without a usable label, that is a missing, non-text or empty one, the key serves as title.
    // It then appears twice, since the details line starts with it as well.
    const QJsonValue label = entry.value(QStringLiteral("label"));
    auto *title = new ThemedLabel(label.isString() && !label.toString().isEmpty() ? shownCut(label.toString(), rowTextLimit) : key,
                                  type.bodyLarge.withWeight(600), row);
    title->setObjectName(QStringLiteral("credential-title"));
    title->setSingleLine(true);
    // These words are the same in both languages.
    const QString line = key + QStringLiteral(" · ")
                         + (entry.value(QStringLiteral("kind")) == QJsonValue(QStringLiteral("password"))
                                ? QStringLiteral("Passwort")
                                : QStringLiteral("API-Token"))
                         + QStringLiteral(" · ") + (connected ? QStringLiteral("Hinterlegt") : QStringLiteral("Widerrufen"));
    auto *details = new ThemedLabel(line, type.bodySmall.withColor(ColorRole::onSurfaceVariant), row);
    details->setObjectName(QStringLiteral("credential-line"));
    details->setSingleLine(true);
    texts->addWidget(title);
    texts->addWidget(details);
    layout->addLayout(texts, 1);
    auto *replace = credentialTextButton(QStringLiteral("credential-replace"),
                                         connected ? Text("Replace", "Ersetzen") : Text("Store again", "Neu hinterlegen"),
                                         row);
    setButtonGlyph(replace, QStringLiteral("edit"), 18, ColorRole::primary);
    // Rows are also built later, while scrolling, so each takes the current state itself;
    // _refresh() reaches only those that exist when it runs.
    replace->setEnabled(!_busy);
    layout->addWidget(replace);
    connect(replace, &QPushButton::clicked, this, [this, entry] { startDetached(_edit(entry), "replacing a credential"); });
    // Only an entry the service can be asked about by its id can be revoked.
    if (connected && entry.value(QStringLiteral("id")).isString()) {
        auto *revoke = credentialTextButton(QStringLiteral("credential-revoke"), {"Revoke", "Widerrufen"}, row);
        revoke->setEnabled(!_busy);
        layout->addWidget(revoke);
        connect(revoke, &QPushButton::clicked, this,
                [this, entry] { startDetached(_revoke(entry), "revoking a credential"); });
    }
    column->addLayout(layout);
    // The divider below every row but the last; the last keeps its place blank.
    auto *divider = new Divider(0, row);
    // With three entries, rows 0 and 1 show the divider and row 2 hides it. Keeping its space
    // matters for the height as well: in a list of one, the measured sample is itself the last
    // row.
    divider->setVisible(index + 1 < _entries->size());
    QSizePolicy keep = divider->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    divider->setSizePolicy(keep);
    column->addWidget(divider);
    return row;
}

// Searches the whole tree below the viewport, so both the replace and the revoke buttons are
// found. Must follow each change of _busy.
void CredentialsView::_refresh()
{
    _mailboxButton->setEnabled(!_busy);
    _addButton->setEnabled(!_busy);
    for (QPushButton *button : _list->viewport()->findChildren<QPushButton *>())
        button->setEnabled(!_busy);
}

QCoro::Task<void> CredentialsView::_edit(std::optional<QJsonObject> entry)
{
    if (_busy)
        co_return;
    QPointer<CredentialsView> self(this);
    // Noted now because the entry is moved into the editor further down.
    const bool adding = !entry;
    const ServiceReader reader = _reader;
    const QString agentId = _agentId;
    // Holds copies of reader and id, so a request can still be sent after the view has gone. Of
    // the view itself it needs only the list for the duplicate check, and reaches that through the
    // guarded pointer.
    CredentialSaveStep step = [self, adding, reader, agentId](QByteArray body) -> QCoro::Task<void> {
        if (adding) {
            if (!self)
                throw AgentRuntimeException();
            // Waits for a running load, so a key stored a moment ago is known here. Replacing
            // skips this, as its key is expected to exist.
            const QList<QJsonObject> current = co_await self->_currentList();
            const QJsonValue provider = QJsonDocument::fromJson(body).object().value(QStringLiteral("provider"));
            // Compares the full provider, prefix included. The connected state is not looked at,
            // so a listed entry that was revoked also blocks its key; it is stored again through
            // its own row. The 409 makes the form show the same message as a conflict reported by
            // the service.
            for (const QJsonObject &known : current)
                if (known.value(QStringLiteral("provider")) == provider)
                    throw AgentRuntimeException(AgentRuntimeException::Fields{.status = 409});
        }
        const std::optional<QJsonObject> answer = co_await CredentialClient(reader).save(agentId, std::move(body));
        // An answer alone is not enough: unless it says connected is true, the save counts as
        // failed and the form keeps the input.
        if (!answer || answer->value(QStringLiteral("connected")) != QJsonValue(true))
            throw AgentRuntimeException();
    };
    const bool saved = co_await openCredentialEditor(this, std::move(entry), std::move(step));
    // Besides updating the rows, this becomes the newest load, which the next new credential is
    // checked against.
    if (self && saved)
        startDetached(_load(), "loading credentials");
}

QCoro::Task<void> CredentialsView::_revoke(QJsonObject entry)
{
    if (_busy)
        co_return;
    QPointer<CredentialsView> self(this);
    const bool confirmed = co_await confirmAction(
        this, Text("Revoke credential?", "Zugang widerrufen?")(),
        Text("New commands can no longer use this credential. Commands already started keep their access until they "
             "end. The token or password at the provider stays valid.",
             "Neue Befehle können diesen Zugang nicht mehr verwenden. Bereits gestartete Befehle behalten ihren Zugang "
             "bis zum Ende. Der Token oder das Passwort beim Anbieter bleibt bestehen.")(),
        Text("Revoke", "Widerrufen")(), true);
    if (!self || !confirmed)
        co_return;
    // Set only after the confirmation, so declining leaves nothing to undo. Until the request
    // ends, the buttons are disabled and the other actions return at once.
    _busy = true;
    _refresh();
    bool revoked = false;
    try {
        const QString credentialId = entry.value(QStringLiteral("id")).toString();
        const std::optional<QJsonObject> answer = co_await CredentialClient(_reader).revoke(_agentId, credentialId);
        revoked = answer.has_value();
    } catch (...) {
        if (self)
            showMessageBar(self, Text("The credential could not be revoked. Please try again.",
                                      "Der Zugang konnte nicht widerrufen werden. Bitte erneut versuchen.")());
    }
    // The catch block above can also lead here with the view gone, so the test is needed on both
    // paths before _busy is reset.
    if (!self)
        co_return;
    _busy = false;
    _refresh();
    if (revoked)
        startDetached(_load(), "loading credentials");
}

QCoro::Task<void> CredentialsView::_mailbox()
{
    if (_busy)
        co_return;
    QPointer<CredentialsView> self(this);
    const ServiceReader reader = _reader;
    // Worked out while the view surely exists; the step then carries its own copy and needs
    // nothing from the view.
    const auto timeout = mailboxConnectTimeout(_app.service.get());
    MailboxSaveStep step = [reader, agentId = _agentId, timeout](QByteArray body) -> QCoro::Task<void> {
        // This list does not tell whether the mailbox can be read.
        co_await connectMailbox(reader, agentId, std::move(body), timeout);
    };
    const bool connected = co_await openMailboxEditor(this, std::move(step));
    if (!self || !connected)
        co_return;
    // Reached only when the mailbox editor reported success. The message does not wait for the
    // reload, which runs on its own.
    startDetached(_load(), "loading credentials");
    showMessageBar(this, mailboxConnectedText()());
}

} // namespace halvo
