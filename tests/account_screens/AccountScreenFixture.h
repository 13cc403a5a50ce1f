#pragma once
#include "data/signin/SocialSignIn.h"
#include "features/account/AccountScreen.h"
#include "support/ScreenFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QPointer>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace halvo::test {

// Every byte written into the files under `folder`, joined.
inline QByteArray savedBytesIn(const QString &folder)
{
    QByteArray all;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// The paths of the requests to the service that carry `secret` anywhere.
inline QStringList requestsCarryingIn(const FakeAgentService &service, const QByteArray &secret)
{
    QStringList paths;
    for (const auto &request : service.requests()) {
        QByteArray whole = request.rawPath + '?' + request.rawQuery + request.body;
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
            whole += it.value();
        if (whole.contains(secret))
            paths << request.path;
    }
    return paths;
}

// Everything logged while it lives (and still passed on to the test's output).
class LogCapture {
public:
    LogCapture()
    {
        all().clear();
        previous() = qInstallMessageHandler(&LogCapture::capture);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QString &all()
    {
        static QString text;
        return text;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        all() += message + QLatin1Char('\n');
        if (previous())
            previous()(type, context, message);
    }
};

// A device that has seen the welcome and is signed out.
inline Workspace signedOut(const QString &profileName = QStringLiteral("Dein Profil"),
                           std::optional<QString> email = std::nullopt)
{
    Workspace::Data data;
    data.profileName = profileName;
    data.accountEmail = std::move(email);
    data.hasSeenWelcome = true;
    return Workspace(data);
}

// A browser sign-in whose outcome the test chooses: a credential, none (the
// user cancelled) or a failure. With `hold` set it waits until release().
class FakeSocialSignIn final : public QObject, public SocialSignIn {
    Q_OBJECT
public:
    enum class Ending { credential, cancelled, failed };
    Ending ending = Ending::credential;
    bool hold = false;
    QList<QPair<SocialProvider, std::optional<QUrl>>> calls;
    // Sign-ins that came back (a held one resumes on a later turn of the event loop).
    int finished = 0;

    QList<SocialProvider> available() const override { return {SocialProvider::apple, SocialProvider::google}; }
    QCoro::Task<std::optional<SocialCredential>> signIn(SocialProvider provider,
                                                        std::optional<QUrl> origin) const override
    {
        auto *self = const_cast<FakeSocialSignIn *>(this);
        self->calls.append({provider, origin});
        if (hold)
            co_await qCoro(self, &FakeSocialSignIn::released);
        ++self->finished;
        switch (ending) {
        case Ending::credential:
            co_return SocialCredential{QStringLiteral("desktop"), QStringLiteral("code-1"), QStringLiteral("verifier-1")};
        case Ending::cancelled:
            co_return std::nullopt;
        case Ending::failed:
            throw SocialSignInException();
        }
        co_return std::nullopt;
    }
    void release() { emit released(); }

signals:
    void released();
};

// The account pages in a window: the screen fixture, whose fake service is
// also the built-in hosted service, with the browser sign-in faked.
struct AccountScreenFixture : ScreenFixture {
    FakeSocialSignIn social;

    void start(const Workspace &stored, const QString &location, int width = 800)
    {
        builtInServiceAddress = service.origin();
        context.socialSignIn = std::shared_ptr<const SocialSignIn>(&social, [](const SocialSignIn *) {});
        open(location, stored, width);
    }

    QLineEdit *field(const QString &name) const { return find<QLineEdit>(name); }
    bool waitForLocation(const QString &location) const
    {
        return QTest::qWaitFor([&] { return this->location() == location; });
    }

    // With HALVO_SHOTS set: the window at a desktop and a narrow width.
    void shots(const QString &name)
    {
        if (qEnvironmentVariableIsEmpty("HALVO_SHOTS"))
            return;
        const QSize before = window().size();
        for (const int width : {1280, 420}) {
            window().resize(width, 900);
            QApplication::processEvents();
            shot(name);
        }
        window().resize(before);
    }

    // Every byte the app wrote into its folder, joined.
    QByteArray savedBytes() const { return savedBytesIn(folder.path()); }
    // The requests to the fake service that carry `secret` anywhere.
    QStringList requestsCarrying(const QByteArray &secret) const { return requestsCarryingIn(service, secret); }
};

} // namespace halvo::test
