#pragma once
#include "application/rules/Routines.h"

#include <QStackedWidget>

class QVBoxLayout;

namespace halvo {

class EmptyState;
class LazyRows;

// The agents' recurring tasks in place of the task list: one row each with
// the prompt, the routine line and a button that ends it; or a note on how
// they come about while there are none.
class RoutinesView : public QStackedWidget {
    Q_OBJECT
public:
    explicit RoutinesView(QWidget *parent = nullptr);

    void setRoutines(const QList<Routine> &routines);

signals:
    void stopRequested(const halvo::Routine &routine);

private:
    LazyRows *_list;
    QList<Routine> _routines;
    EmptyState *_empty;
};

} // namespace halvo
