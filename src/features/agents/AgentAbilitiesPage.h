#pragma once
#include "application/rules/AbilityCatalogue.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QWidget>

class QStackedLayout;

namespace halvo {

class AbilityList;
class EmptyState;
class ScrollColumn;

// The agent's tool switches as a page of their own (narrow windows, the
// agent's profile): loads the permissions once, then the list; a failed
// load says so, without another try on the page. The page around it gives
// the title and the back control.
class AgentAbilitiesPage : public QWidget {
    Q_OBJECT
public:
    AgentAbilitiesPage(const PanelArguments &arguments, const AppContext &app, QWidget *parent = nullptr);

    AbilityList *list() const { return _list; }

private:
    QCoro::Task<void> _load();

    AppContext _app;
    PanelArguments _arguments;
    QStackedLayout *_stack;
    ScrollColumn *_scroll;
    AbilityList *_list = nullptr;
};

} // namespace halvo
