#pragma once
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QList>
#include <QWidget>

namespace halvo {

class ChoiceRow;
struct WorkspaceChange;

// The app language, one row per choice: follow the device, German, English.
// A tap stores the choice; the row of the stored choice carries the check.
class LanguagePicker : public QWidget {
    Q_OBJECT
public:
    LanguagePicker(const AppContext &app, const QString &stored, QWidget *parent = nullptr);
    void setStored(const QString &code);

private:
    AppContext _app;
    QList<std::pair<QString, ChoiceRow *>> _rows;
};

// "/profile/settings": the appearance, the app language and the chat's text size.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

private:
    void _update(const WorkspaceChange &change);

    AppContext _app;
    QList<std::pair<int, ChoiceRow *>> _appearances;
    LanguagePicker *_language;
    QList<std::pair<double, ChoiceRow *>> _textSizes;
};

} // namespace halvo
