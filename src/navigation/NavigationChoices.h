#pragma once
#include <QObject>

#include <optional>

namespace halvo {

// What the user chose in the navigation during this run; none of it is stored.
class NavigationChoices : public QObject {
    Q_OBJECT
public:
    // A collapsed (true) or open (false) desktop sidebar; none until the user chooses.
    std::optional<bool> sidebarCollapsed() const { return _sidebarCollapsed; }
    void setSidebarCollapsed(std::optional<bool> collapsed);

    // Goes up every time the user selects the calendar, also when it is shown
    // already: the calendar reloads quietly on every selection.
    int calendarSelections() const { return _calendarSelections; }
    void selectCalendar();

signals:
    void sidebarCollapsedChanged();
    void calendarSelected(int selections);

private:
    std::optional<bool> _sidebarCollapsed;
    int _calendarSelections = 0;
};

} // namespace halvo
