/*
 * Drives the complete app widget from a test as a user would, over the fixture's fake service. The
 * start step comes first: it stores the workspace, builds the app over it and waits for the load,
 * and the other helpers dereference that app. Widgets are looked up among the visible ones by
 * object name or property, and the helpers that act on them poll until a time-out and then give
 * false.
 */
#include "support/RootRoad.h"

#include "design/MessageBar.h"
#include "design/ThemedLabel.h"
#include "support/QuietWhatsNew.h"

#include <QCoreApplication>
#include <QTest>

namespace halvo::test {

RootRoad::RootRoad()
    : LanguageScope("en")
{
    quietWhatsNew();
}

RootRoad::~RootRoad()
{
    // The app was built on a reference to the scope, so it goes first.
    _app.reset();
    _scope.reset();
    restoreWhatsNew();
}

bool RootRoad::start(Workspace::Data data, QSize size)
{
    // These flags override whatever the test passed in, and the store has to come before the app
    // that loads it.
    data.hasSeenWelcome = true;
    data.aiConsent = true;
    data.onboardingCompleted = true;
    store(signedIn(std::move(data)));
    _scope.emplace(dependencies());
    _app = std::make_unique<HalvoApp>(*_scope, clock);
    _app->setSystemLocales([] { return QList<QLocale>{QLocale(QStringLiteral("en"))}; });
    _app->setSystemDark([] { return false; });
    _app->resize(size);
    _app->show();
    return QTest::qWaitForWindowActive(_app.get())
        && QTest::qWaitFor([this] { return _app->gate() == HalvoApp::Gate::loaded; });
}

bool RootRoad::at(const QString &location) const
{
    return QTest::qWaitFor([&] { return this->location() == location; });
}

QWidget *RootRoad::find(const QString &name) const
{
    // Several widgets may share a name, for example on a hidden page, so the first one that shows
    // within the app wins.
    for (QWidget *widget : _app->findChildren<QWidget *>(name))
        if (widget->isVisibleTo(_app.get()))
            return widget;
    return nullptr;
}

bool RootRoad::click(const QString &name) const
{
    QWidget *widget = nullptr;
    if (!QTest::qWaitFor([&] {
            // A new page or a changed text asks for a layout: the click lands
            // where the widget is drawn only after it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Looked up again on every poll, since a rebuilt page can replace the widget.
            widget = find(name);
            return widget && widget->isVisible() && widget->isEnabled() && !widget->rect().isEmpty();
        }))
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    return true;
}

bool RootRoad::type(const QString &name, const QString &text) const
{
    QWidget *field = nullptr;
    if (!QTest::qWaitFor([&] { return (field = find(name)) != nullptr; }))
        return false;
    field->setFocus();
    QTest::keyClicks(field, text);
    return true;
}

QString RootRoad::text(const QString &name) const
{
    auto *label = qobject_cast<ThemedLabel *>(find(name));
    return label ? label->text() : QString();
}

QString RootRoad::bar() const
{
    return MessageBarHost::of(_app.get())->currentText();
}

QWidget *RootRoad::chatRow(const QString &agentId) const
{
    // A widget without the property reads as an empty string, so the agent id must not be empty.
    for (QWidget *widget : _app->findChildren<QWidget *>())
        if (widget->property("chatId").toString() == agentId && widget->isVisibleTo(_app.get()))
            return widget;
    return nullptr;
}

bool RootRoad::openChat(const QString &agentId) const
{
    if (!QTest::qWaitFor([&] { return chatRow(agentId) != nullptr; }))
        return false;
    QWidget *row = chatRow(agentId);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    return at(QStringLiteral("/chats/chat/") + agentId);
}

} // namespace halvo::test
