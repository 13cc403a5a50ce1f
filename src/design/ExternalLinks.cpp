/*
 * Finds who opens an address by walking up the widget tree. installExternalOpener() hangs a holder
 * object with the opener on a host widget; openExternally() climbs from its context to the nearest
 * holder and awaits that opener. externalOpener() makes one that asks the platform over a channel
 * and turns a failed call into false.
 */
#include "design/ExternalLinks.h"

#include "navigation/AppContext.h"
#include "platform/PlatformChannels.h"

#include <QWidget>

namespace halvo {

namespace {

constexpr char externalOpenerKey[] = "external-opener";

// Lives on the host widget; its lifetime is the installation's.
class ExternalOpenerHolder : public QObject {
    Q_OBJECT
public:
    ExternalOpenerHolder(QWidget *host, ExternalOpener opener) : QObject(host), opener(std::move(opener))
    {
        setObjectName(QString::fromLatin1(externalOpenerKey));
    }
    ExternalOpener opener;
};

ExternalOpenerHolder *holderOn(const QWidget *widget)
{
    // Direct children only: a deeper search could find the holder of a view further down and break
    // the nearest-above rule.
    return widget->findChild<ExternalOpenerHolder *>(QString::fromLatin1(externalOpenerKey),
                                                     Qt::FindDirectChildrenOnly);
}

} // namespace

ExternalOpener externalOpener(const AppContext &app)
{
    PlatformChannels *channels = app.channels;
    return [channels](QUrl url) -> QCoro::Task<bool> {
        if (!channels)
            co_return false;
        try {
            const QVariant opened = co_await channels->invokeMethod(QString::fromLatin1(channels::urlOpener),
                                                                    QStringLiteral("openUrl"),
                                                                    url.toString(QUrl::FullyEncoded));
            co_return opened.toBool();
        } catch (const std::exception &) {
            co_return false;
        }
    };
}

void installExternalOpener(QWidget *host, ExternalOpener opener)
{
    if (!host)
        return;
    delete holderOn(host);
    if (opener)
        new ExternalOpenerHolder(host, std::move(opener));
}

QCoro::Task<bool> openExternally(const QWidget *context, QUrl url)
{
    // A copy kept in the coroutine's frame: the opener stays alive during the await even if its
    // holder is replaced meanwhile.
    ExternalOpener opener;
    for (const QWidget *widget = context; widget && !opener; widget = widget->parentWidget())
        if (ExternalOpenerHolder *holder = holderOn(widget))
            opener = holder->opener;
    if (!opener)
        co_return false;
    co_return co_await opener(std::move(url));
}

} // namespace halvo

#include "ExternalLinks.moc"
