/*
 * Checks where the app sends a user who asks for a location, as one table over the kinds of user.
 * A row names the user, the location and the expected target; workspaceFor turns the user into the
 * stored data the redirect looks at, and the test passes that to appRedirect with a flag for an
 * expired session. No screen or service is involved, so a new rule needs just a new row, and a new
 * kind of user needs a case in workspaceFor as well.
 */
#include "app/Redirect.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;

namespace {

// The kinds of user the redirect tells apart.
enum class Who { none, signedOutNew, signedOutSeenWelcome, signedOutKnownEmail, expired, setupPending, account, guest };

// Builds the least data that sets one kind of user apart from the others. Without a workspace
// nothing is loaded yet, which differs from a loaded workspace with nobody signed in.
std::optional<Workspace> workspaceFor(Who who)
{
    if (who == Who::none)
        return std::nullopt;
    Workspace::Data d;
    Agent::Data chatAgent;
    chatAgent.id = QStringLiteral("c1");
    chatAgent.agentType = AgentType::chat;
    Agent::Data assistant;
    assistant.id = QStringLiteral("a1");
    // Signed-out users get both agents too. The workspace rows need the pair: c1 is a chat agent
    // and is turned away, a1 is not and may be opened.
    d.agents = {Agent(chatAgent), Agent(assistant)};
    switch (who) {
    case Who::signedOutNew:
        break;
    case Who::signedOutSeenWelcome:
        d.hasSeenWelcome = true;
        break;
    case Who::signedOutKnownEmail:
        d.accountEmail = QStringLiteral("a@b.c");
        break;
    // Expired and account have the same data; the flag given to appRedirect is what separates
    // them. Setup pending differs from account by onboardingCompleted alone.
    case Who::expired:
    case Who::account:
    case Who::setupPending:
        d.apiToken = QStringLiteral("t");
        d.accountEmail = QStringLiteral("a@b.c");
        d.onboardingCompleted = who != Who::setupPending;
        break;
    // A guest has a token as an account does, but no e-mail; the guest flag marks the difference.
    case Who::guest:
        d.guest = true;
        d.apiToken = QStringLiteral("g");
        d.onboardingCompleted = true;
        break;
    // Already returned above; listed so that the switch names every kind.
    case Who::none:
        break;
    }
    return Workspace(d);
}

} // namespace

// Lets Who be a column of the test data. The macro belongs at global scope, after the enum.
Q_DECLARE_METATYPE(Who)

class RedirectTest : public QObject {
    Q_OBJECT
private slots:
    void redirect_data()
    {
        QTest::addColumn<Who>("who");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected"); // empty: stay

        QTest::newRow("nothing loaded stays") << Who::none << "/chats" << "";
        // Signed out.
        QTest::newRow("new device goes to welcome") << Who::signedOutNew << "/chats" << "/welcome";
        QTest::newRow("welcome seen goes to login") << Who::signedOutSeenWelcome << "/tasks" << "/login";
        // The e-mail is enough here: hasSeenWelcome is still at its default for this user.
        QTest::newRow("known e-mail goes to login") << Who::signedOutKnownEmail << "/" << "/login";
        QTest::newRow("signed out may see forgot") << Who::signedOutNew << "/forgot" << "";
        // The query must not get in the way of recognising the path.
        QTest::newRow("signed out may see verify with query") << Who::signedOutNew << "/verify?email=a%40b.c" << "";
        // The token and the finished setup are still stored, yet the expired flag outweighs them.
        QTest::newRow("expired session counts as signed out") << Who::expired << "/chats/chat/a1" << "/login";
        QTest::newRow("expired session keeps login") << Who::expired << "/login" << "";
        // Onboarding.
        QTest::newRow("setup pending sends chats to setup") << Who::setupPending << "/chats" << "/setup";
        // Choosing an avatar is possible during setup, so this page isn't sent back to /setup.
        QTest::newRow("setup pending keeps avatars with query") << Who::setupPending << "/avatars?agent=a1&pick=true" << "";
        QTest::newRow("setup pending keeps setup") << Who::setupPending << "/setup" << "";
        QTest::newRow("setup pending sends login to setup") << Who::setupPending << "/login" << "/setup";
        // Account user.
        QTest::newRow("account leaves account pages") << Who::account << "/login?registered=1" << "/chats";
        QTest::newRow("account overview goes to chats") << Who::account << "/overview" << "/chats";
        QTest::newRow("account leaves setup") << Who::account << "/setup" << "/chats";
        QTest::newRow("account opens tasks") << Who::account << "/tasks" << "";
        // The agent exists but is of the chat type, and ends up at the same place as the unknown
        // one below.
        QTest::newRow("workspace of chat agent") << Who::account << "/workspaces/c1" << "/chats";
        QTest::newRow("workspace of unknown agent") << Who::account << "/workspaces/zz" << "/chats";
        QTest::newRow("workspace of assistant") << Who::account << "/workspaces/a1?tab=executions" << "";
        QTest::newRow("unknown path stays for error page") << Who::account << "/nowhere" << "";
        // Guest.
        QTest::newRow("guest welcome") << Who::guest << "/welcome" << "/chats";
        // Unlike an account user, a guest may open login and register.
        QTest::newRow("guest login stays") << Who::guest << "/login" << "";
        QTest::newRow("guest register stays") << Who::guest << "/register" << "";
        QTest::newRow("guest knowledge") << Who::guest << "/knowledge" << "/chats";
        QTest::newRow("guest setup") << Who::guest << "/setup" << "/chats";
        QTest::newRow("guest tasks") << Who::guest << "/tasks" << "/chats";
        QTest::newRow("guest approvals") << Who::guest << "/approvals" << "/chats";
        QTest::newRow("guest calendar") << Who::guest << "/calendar" << "/chats";
        QTest::newRow("guest usage") << Who::guest << "/usage/r1" << "/chats";
        QTest::newRow("guest workspaces") << Who::guest << "/workspaces/a1" << "/chats";
        // The start of the path doesn't decide: /chats/agent/a1 is closed to guests while
        // /chats/chat/a1 is open.
        QTest::newRow("guest agent profile") << Who::guest << "/chats/agent/a1" << "/chats";
        QTest::newRow("guest new agent") << Who::guest << "/chats/new" << "/chats";
        QTest::newRow("guest avatars") << Who::guest << "/avatars/new" << "/chats";
        QTest::newRow("guest chat stays") << Who::guest << "/chats/chat/a1" << "";
        QTest::newRow("guest profile stays") << Who::guest << "/profile" << "";
    }
    void redirect()
    {
        QFETCH(Who, who);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        const auto result = appRedirect(location, workspaceFor(who), who == Who::expired);
        // No redirect becomes a null string, which compares equal to the empty one that means
        // "stay" in the table.
        QCOMPARE(result.value_or(QString()), expected);
    }
};

HALVO_TEST(RedirectTest)
#include "RedirectTest.moc"
