#pragma once
#include <QObject>

namespace halvo {

// A counter that goes up every time the user selects the calendar in the
// navigation, also when it is already shown; the calendar reloads quietly on
// every change.
class CalendarShown : public QObject {
    Q_OBJECT
public:
    int value() const { return _value; }
    void increment()
    {
        ++_value;
        emit changed(_value);
    }

signals:
    void changed(int value);

private:
    int _value = 0;
};

CalendarShown &calendarShown();

} // namespace halvo
