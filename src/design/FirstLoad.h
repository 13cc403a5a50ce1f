#pragma once
#include <QCoroTask>

#include <functional>

class QWidget;

namespace halvo {

// Where a view's first load starts: once, on the turn of the event loop after
// the view was first shown, so that its first frame comes before any request.
// A view that is never shown never loads; one that goes before its turn
// loads nothing. `work` names the load for a failure nobody awaits (a fixed
// text, never data).
void loadWhenFirstShown(QWidget *view, std::function<QCoro::Task<void>()> load, const char *work);

// The same for work that is not a task (a view that starts several loads).
void whenFirstShown(QWidget *view, std::function<void()> start);

} // namespace halvo
