#pragma once
#include "application/rules/AbilityCatalogue.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace halvo {

class Switch;

// The agent's tool switches, grouped by topic: each offered tool of the
// catalogue as a row with its label, description, badge and switch. A flip
// takes effect on the service at once; the switch is held still while its
// own request runs, and goes back when the service refuses or answers with
// something else. One tool can be highlighted for a moment and scrolled to.
class AbilityList : public QWidget {
    Q_OBJECT
public:
    // card: the settings panel's rows with their fixed badge colours;
    // page: each topic in a card of its own, badges in the theme's colours.
    enum class Look { card, page };

    static constexpr int highlightMs = 2600;
    static inline const QString focusKey = QStringLiteral("ability-focus");

    AbilityList(const AppContext &app, QString agentId, AgentType type, Look look, QString focusTool = {},
                QWidget *parent = nullptr);

    const PermissionMap &permissions() const { return _permissions; }
    void setPermissions(const PermissionMap &permissions);
    // The catalogue id highlighted now; empty once the highlight ended.
    QString focusTool() const { return _focusTool; }
    Switch *switchOf(const QString &toolId) const { return _switches.value(toolId); }

    // Flips the tool (a catalogue id) as its switch does.
    QCoro::Task<void> toggle(QString toolId, bool on);

signals:
    void permissionsChanged(const halvo::PermissionMap &permissions);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _rebuild();
    void _showValues();
    QWidget *_row(const Ability &ability, bool first);
    QCoro::Task<void> _endHighlight();
    void _reveal();

    AppContext _app;
    QString _agentId;
    AgentType _type;
    Look _look;
    QString _focusTool;
    bool _highlightStarted = false;
    PermissionMap _permissions;
    QSet<QString> _busy; // service tool ids whose change runs
    QVBoxLayout *_column;
    QList<QWidget *> _parts;
    QHash<QString, Switch *> _switches;
    QPointer<QWidget> _focusRow;
};

} // namespace halvo
