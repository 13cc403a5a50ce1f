#pragma once
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace halvo {

class GlyphButton;
class PaceBar;
class Segments;
class ThemedLabel;
class VersionInfo;
struct WorkspaceChange;

// What the account page's usage card shows of a usage map.
struct DesktopUsageFigure {
    // The service's "percentage", clamped to 0..100; 0 without a limit.
    double percent = 0;
    // The figure shown: any use above zero shows at least 1.
    qint64 figure = 0;
    bool hasLimit = false;

    static DesktopUsageFigure of(const QJsonObject &usage);
};

// The account on a desktop-wide window: a greeting, the e-mail confirmation
// card while the service reports the address as unconfirmed, the usage card,
// the account's settings as rows, the version line and the news. It loads
// the usage and the confirmation state when it is first shown, on the usage
// card's refresh button and after a confirmation request.
class DesktopAccount : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> editName;
        std::function<void()> changePassword;
        std::function<void()> deleteAccount;
    };

    DesktopAccount(const AppContext &app, Actions actions, QWidget *parent = nullptr);

    // Loads the usage and the confirmation state again.
    QCoro::Task<void> load();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool _connected() const;
    void _update(const WorkspaceChange &change);
    void _showUsage();
    void _colourBar();
    // Sends the code the user typed, or none to ask for a new one.
    QCoro::Task<void> _confirmEmail(std::optional<QString> code, QString success);
    QWidget *_buildVerify();
    QWidget *_buildUsage();
    QWidget *_buildAccount();
    void _fillChoices();

    AppContext _app;
    Actions _actions;
    std::optional<QJsonObject> _usage;
    bool _emailVerified = true;
    bool _loaded = false;
    quint64 _generation = 0;

    ThemedLabel *_email;
    ThemedLabel *_greeting;
    QWidget *_verify;
    QLineEdit *_code;
    QWidget *_usageCard;
    ThemedLabel *_usageStatus;
    PaceBar *_bar;
    QWidget *_legendBox;
    ThemedLabel *_nameValue;
    Segments *_appearance;
    QComboBox *_language;
    QComboBox *_textSize;
    QWidget *_passwordRow;
    QWidget *_deleteRow;
    VersionInfo *_version;
};

} // namespace halvo
