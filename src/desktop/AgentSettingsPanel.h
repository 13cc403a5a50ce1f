#pragma once
#include "application/rules/AbilityCatalogue.h"
#include "desktop/SettingsCard.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace halvo {

class AbilityList;
class AgentAvatar;
class AgentTasksCard;
class BusyButton;
class ThemedLabel;
struct WorkspaceChange;

// The desktop settings of one agent, beside its chat: personality, avatar,
// abilities, Google, recurring tasks and more, as tabs. Which tabs there are
// follows what could be loaded from the service for the agent; a requested
// tab that is not there yet takes over once it is.
class AgentSettingsPanel : public QWidget {
    Q_OBJECT
public:
    // The tab ids, in their order; the same words in every language.
    static inline const QString personality = QStringLiteral("Persönlichkeit");
    static inline const QString avatar = QStringLiteral("Avatar");
    static inline const QString abilities = QStringLiteral("Fähigkeiten");
    static inline const QString google = QStringLiteral("Google");
    static inline const QString tasks = QStringLiteral("Aufgaben");
    static inline const QString more = QStringLiteral("Mehr");

    AgentSettingsPanel(const PanelArguments &arguments, const AppContext &app, QWidget *parent = nullptr);

    // The tabs present now, in order; none while the agent is missing.
    QStringList tabs() const;
    // The tab shown: the chosen one when present, else the first.
    QString selectedTab() const;
    bool isDirty() const { return _dirty; }
    bool isSaving() const { return _saving; }
    std::optional<PermissionMap> permissions() const { return _permissions; }

    // Reads the permissions and the recurring tasks again.
    QCoro::Task<void> reload();
    QCoro::Task<void> save();
    void discard();

private:
    std::optional<Agent> _agent() const;
    bool _connected() const;
    void _onChange(const WorkspaceChange &change);
    void _showTabs();
    void _markDirty();
    void _refreshSaveBar();
    QWidget *_personalityTab();
    QWidget *_avatarTab();
    QWidget *_abilitiesTab();
    QWidget *_googleTab();

    AppContext _app;
    PanelArguments _arguments;
    QString _tab;
    AgentTexts _texts;
    bool _dirty = false;
    bool _saving = false;
    bool _filling = false;
    // The tab the row was last scrolled to.
    QString _revealedTab;
    // The instructions' length after the last change, which typing may not exceed above the limit.
    qsizetype _instructionsLength = 0;
    std::optional<PermissionMap> _permissions;
    std::optional<QList<QJsonObject>> _schedules;

    QStackedLayout *_whole;
    QScrollArea *_tabStrip;
    QHBoxLayout *_tabBar;
    QHash<QString, QAbstractButton *> _tabButtons;
    QHash<QString, QWidget *> _tabPages;
    QLineEdit *_name = nullptr;
    QLineEdit *_role = nullptr;
    QPlainTextEdit *_instructions = nullptr;
    QWidget *_saveBar;
    ThemedLabel *_saveState;
    QPushButton *_discard;
    BusyButton *_save;
    AgentAvatar *_face = nullptr;
    QWidget *_facePlace = nullptr;
    AbilityList *_abilityList = nullptr;
    AgentTasksCard *_tasksCard = nullptr;
};

} // namespace halvo
