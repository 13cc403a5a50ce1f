#pragma once
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWidget;

namespace halvo {

class WorkspaceController;

// Chatting without an account, from the welcome page or the account page:
// starts guest mode (nothing changes for a guest or a signed-in user) and,
// when that worked and the page is still there, goes to the chat list. A
// failure shows in the message bar and the page stays.
QCoro::Task<void> startGuestFrom(QWidget *page, QPointer<WorkspaceController> controller);

// The hosted service's legal pages in the app's language.
enum class LegalPage { terms, privacy };
QUrl legalPageUrl(const QString &serviceAddress, LegalPage page);

// The row of the two legal links ("Terms", "Privacy"); each opens its page in
// the system browser.
QWidget *legalLinks(const QString &serviceAddress, Qt::Alignment alignment, QWidget *parent);

} // namespace halvo
