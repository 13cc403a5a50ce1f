/*
 * Builds the agent's credentials, mailbox and Google views behind one common function signature.
 * The widgets are created without passing a parent, so the caller has to take ownership of them.
 */
#include "features/agents/SecretPanels.h"

#include "application/rules/SecretRules.h"
#include "features/agents/CredentialsView.h"
#include "features/agents/GoogleConnection.h"
#include "features/agents/MailboxPage.h"

namespace halvo {

QWidget *buildCredentialsPanel(const PanelArguments &arguments, const AppContext &app)
{
    return new CredentialsView(arguments, app);
}

QWidget *buildMailboxCardPanel(const PanelArguments &arguments, const AppContext &app)
{
    return new MailboxCard(arguments, app);
}

QWidget *buildMailboxPagePanel(const PanelArguments &arguments, const AppContext &app)
{
    return new MailboxPageView(arguments, app);
}

QWidget *buildGooglePanel(const PanelArguments &arguments, const AppContext &app)
{
    // The page gets the accounts origin from outside instead of looking it up itself.
    return new GooglePageView(arguments, app, googleAccountsOrigin());
}

} // namespace halvo
