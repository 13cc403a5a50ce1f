#pragma once
#include "application/ServiceReader.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace halvo {

class BusyButton;
class FormField;
class LazyRows;
class LoadingView;
class ThemedLabel;

// Stores one credential: receives the request body and completes once the
// service holds the value.
using CredentialSaveStep = std::function<QCoro::Task<void>(QByteArray body)>;

// The form that adds a credential or stores a new value for one. The secret
// lives in its field and in the one request that carries it: the field is
// emptied after a save and when the form goes.
class CredentialEditor : public QWidget {
    Q_OBJECT
public:
    // `entry` is the credential to replace; none adds one.
    CredentialEditor(std::optional<QJsonObject> entry, CredentialSaveStep save, QWidget *parent = nullptr);
    ~CredentialEditor() override;

    bool canSave() const;
    bool isSaving() const { return _saving; }
    QCoro::Task<void> save();

signals:
    void saved();
    void savingChanged(bool saving);
    void cancelled();

private:
    QByteArray _body() const;
    void _refresh();

    bool _replacing;
    CredentialSaveStep _save;
    bool _saving = false;
    FormField *_label;
    FormField *_key;
    QComboBox *_kind;
    FormField *_secret;
    ThemedLabel *_error;
    BusyButton *_saveButton;
    QPushButton *_cancel;
};

// Opens the editor in a sheet; true when it closed after storing the value.
QCoro::Task<bool> openCredentialEditor(QWidget *context, std::optional<QJsonObject> entry, CredentialSaveStep save);

// One load of the credentials list: what it brought once it ended (none when
// it failed). Shared by the view and the saves that wait for it, so that a
// save can wait for a load the view started, also when the view goes first.
class CredentialListLoad : public QObject {
    Q_OBJECT
public:
    bool ended() const { return _ended; }
    const std::optional<QList<QJsonObject>> &entries() const { return _entries; }
    void end(std::optional<QList<QJsonObject>> entries);

signals:
    void finished();

private:
    bool _ended = false;
    std::optional<QList<QJsonObject>> _entries;
};

// The body of the credentials sheet: the agent's own credentials (never their
// values), adding, replacing and revoking one, and connecting a mailbox.
class CredentialsView : public QWidget {
    Q_OBJECT
public:
    CredentialsView(const PanelArguments &arguments, const AppContext &app, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<QList<QJsonObject>> _currentList();
    void _showList();
    QWidget *_makeRow(int index, QWidget *parent);
    QCoro::Task<void> _edit(std::optional<QJsonObject> entry);
    QCoro::Task<void> _revoke(QJsonObject entry);
    QCoro::Task<void> _mailbox();
    void _refresh();

    QString _agentId;
    AppContext _app;
    ServiceReader _reader;
    // The list as last loaded; none before the first load or after a failed one.
    std::optional<QList<QJsonObject>> _entries;
    // The newest load, running or ended: a new credential is checked against
    // what it brings.
    std::shared_ptr<CredentialListLoad> _latestLoad;
    bool _busy = false;

    LoadingView *_loading;
    QStackedLayout *_listStack;
    ThemedLabel *_empty;
    LazyRows *_list;
    QPushButton *_mailboxButton;
    QPushButton *_addButton;
};

} // namespace halvo
