/*
 * Shows single screens in a plain window around a router, backed by a real controller and the fake
 * service. Opening stores the workspace, builds the controller, assembles the context and only
 * then shows the window and navigates. The input helpers and the message bar readers work on that
 * window, so opening has to come first. Edits go through the controller, and awaiting them runs
 * the event loop until they are done.
 */
#include "support/ScreenFixture.h"

#include "controller/FrameAccess.h"
#include "app/AppDefaults.h"
#include "design/MessageBar.h"
#include "design/TextBinding.h"
#include "support/Shots.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace halvo::test {

// The fixture's four pieces replace those in the base, and defaults are applied last, over the
// finished set. Workspace, connection and clock are plain pointers into the fixture, so it must
// outlive the context; before the controller is built the workspace pointer is null.
AppContext appContext(ControllerFixture &fixture, AppContext base)
{
    base.workspace = fixture.controller.get();
    base.connection = &fixture.connection;
    base.service = fixture.runtime;
    base.clock = &fixture.clock;
    return withAppDefaults(std::move(base));
}

ScreenFixture::ScreenFixture(const char *language) : LanguageScope(language) {}

ScreenFixture::~ScreenFixture()
{
    // The pages go before the controller they read.
    _window.reset();
}

void ScreenFixture::change(std::function<Workspace(const Workspace &)> edit)
{
    await(FrameAccess::change(*controller, std::move(edit)));
}

void ScreenFixture::changeToken()
{
    // A signed-in workspace starts with "tok-1", so the new value differs from it. Calling this
    // twice sets the same token again.
    change([](const Workspace &w) {
        Workspace::Changes changes;
        changes.apiToken = QStringLiteral("tok-other");
        return w.copyWith(changes);
    });
}

Workspace ScreenFixture::account(Workspace::Data data) const
{
    // Onboarding is forced on, but the default agent is added only when the test brought none.
    data.onboardingCompleted = true;
    if (data.agents.isEmpty())
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
    return signedIn(std::move(data));
}

Router &ScreenFixture::open(const QString &location, const Workspace &workspace, int width)
{
    store(workspace);
    build();
    _window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    AppContext base = context;
    // Panels supplied by the test win; otherwise they come from the screens as registered at this
    // moment.
    if (!base.panels)
        base.panels = std::make_shared<PanelViews>(screens.panels());
    // The window is the router's parent and deletes it, which is why the member is a plain
    // pointer.
    _router = new Router(appContext(*this, std::move(base)), screens, _window.get());
    layout->addWidget(_router);
    // A message bar goes after its time on the fixture's clock, not the
    // machine's: on a loaded machine the check for a bar could come after the
    // bar had gone.
    MessageBarHost::of(_window.get())->setClock(clock);
    _window->resize(width, 800);
    _window->show();
    if (!QTest::qWaitForWindowExposed(_window.get()))
        throw std::runtime_error("The window was not shown.");
    _router->go(location);
    return *_router;
}

bool ScreenFixture::click(const QString &name)
{
    // Looks once without waiting, so the widget must already be there.
    QWidget *widget = find(name);
    if (!widget)
        return false;
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    else
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    return true;
}

bool ScreenFixture::tap(const QString &name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return click(name);
}

bool ScreenFixture::type(const QString &name, const QString &text)
{
    // A cast of null gives null, so a missing widget and one that takes no text are both refused
    // here.
    QWidget *widget = find(name);
    if (!qobject_cast<QLineEdit *>(widget) && !qobject_cast<QTextEdit *>(widget)
        && !qobject_cast<QPlainTextEdit *>(widget))
        return false;
    widget->setFocus();
    QTest::keyClicks(widget, text);
    return true;
}

QStringList ScreenFixture::messageBarTexts() const
{
    const QString text = messageBarText();
    return text.isEmpty() ? QStringList() : QStringList{text};
}

QString ScreenFixture::messageBarText() const { return MessageBarHost::of(_window.get())->currentText(); }

void ScreenFixture::switchLanguage(const char *language)
{
    // The locale changes first so that the bound texts are read in the new language. If the
    // fixture was made without a language, this first switch also records the one to restore.
    _switch(QString::fromLatin1(language));
    reapplyTexts();
}

void ScreenFixture::shot(const QString &name) { saveShots(_window.get(), name); }

} // namespace halvo::test
