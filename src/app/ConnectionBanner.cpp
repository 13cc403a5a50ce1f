/*
 * Turns the state of the service connection into a bar with one text and one button, or into
 * nothing visible. setConnection stores a new state and leaves the rest to _update, which picks
 * the texts, shows or hides the bar and may alert screen readers. A click reads the stored state
 * again to choose the signal, so the one button serves both cases. The widget does no reconnecting
 * or signing in itself; its owner connects the signals.
 */
#include "app/ConnectionBanner.h"

#include "design/HalvoStyle.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "l10n/Language.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace halvo {

ConnectionBanner::ConnectionBanner(QWidget *parent)
    : QFrame(parent), _text(new QLabel(this)), _action(new QPushButton(this))
{
    setObjectName(QStringLiteral("connectionBanner"));
    _text->setObjectName(QStringLiteral("connectionBannerText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _action->setObjectName(QStringLiteral("connectionBannerAction"));
    setButtonVariant(_action, ButtonVariant::text);
    _text->setForegroundRole(QPalette::WindowText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(12);
    layout->addWidget(_text, 1);
    layout->addWidget(_action, 0, Qt::AlignVCenter);

    // The state is looked up at click time, so this connection is made once and stays right when
    // the state changes. In the two hidden states a click emits nothing.
    connect(_action, &QPushButton::clicked, this, [this] {
        if (_connection == ServiceConnection::sessionExpired)
            emit signInAgainRequested();
        else if (_connection == ServiceConnection::offline)
            emit reconnectRequested();
    });
    // The texts follow the language in place; the banner is not announced again for it.
    onLanguageChange(this, [this] { _update(false); });
}

void ConnectionBanner::setConnection(ServiceConnection connection)
{
    // A repeated report of the same state must not alert again: offline twice in a row speaks
    // once, while offline, connected, offline speaks twice.
    if (connection == _connection)
        return;
    _connection = connection;
    _update(true);
}

void ConnectionBanner::paintEvent(QPaintEvent *event)
{
    // Painted with the current theme's colours, so an appearance switch needs nothing more.
    QPainter painter(this);
    painter.fillRect(rect(), themeColor(ColorRole::surface));
    QFrame::paintEvent(event);
}

void ConnectionBanner::_update(bool announce)
{
    switch (_connection) {
    case ServiceConnection::sessionExpired:
        _text->setText(tx("Your session has expired. Please sign in again.",
                          "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an."));
        _action->setText(tx("Sign in again", "Erneut anmelden"));
        break;
    case ServiceConnection::offline:
        _text->setText(tx("The service is not reachable. Saved content stays visible.",
                          "Der Dienst ist nicht erreichbar. Gespeicherte Inhalte bleiben sichtbar."));
        _action->setText(tx("Reconnect", "Erneut verbinden"));
        break;
    case ServiceConnection::connected:
    case ServiceConnection::signedOut:
        // Leaves before the accessible name and the alert, so hiding is silent. The old texts stay
        // in the hidden widgets until the next visible state replaces them.
        setVisible(false);
        return;
    }
    // Set ahead of the alert below, which refers to this widget, so that a reader asking for its
    // name gets the new text.
    setAccessibleName(_text->text());
    setVisible(true);
    // Screen readers announce the banner when it comes up, like a live region.
    if (announce && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace halvo
