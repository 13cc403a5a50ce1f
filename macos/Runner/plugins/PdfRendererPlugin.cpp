/*
 * Answers the PDF channel by keeping loaded documents under number ids. "open" loads a file and
 * returns its id, which "pageSize", "render" and "close" then pass back. The documents are
 * children of one holder object, itself a child of the registrar's owner, so those never closed go
 * when the owner does. Failures leave as PlatformExceptions with a short code.
 */
#include "plugins/Plugins.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPdfDocument>
#include <QPointer>

namespace halvo::host {

namespace {

// The open documents by id.
class Documents : public QObject {
public:
    explicit Documents(QObject *parent) : QObject(parent) {}

    // Ids count up from 1 and are not handed out again after a close, so a stale id finds nothing
    // instead of another document. A failed load uses up no id.
    int open(const QString &path)
    {
        auto *document = new QPdfDocument(this);
        if (document->load(path) != QPdfDocument::Error::None) {
            delete document;
            throw PlatformException(QStringLiteral("open_failed"), QStringLiteral("The PDF file could not be opened."));
        }
        const int id = ++_last;
        _open.insert(id, document);
        return id;
    }
    // Checks both the id and the page, so callers can use the result with that page directly. A
    // missing or non-numeric id becomes 0, which no document has; a missing page becomes 0, the
    // first page. With 3 pages, 0 to 2 pass and 3 throws.
    QPdfDocument *find(const QVariantMap &arguments) const
    {
        QPdfDocument *document = _open.value(arguments.value(QStringLiteral("id")).toInt());
        if (!document)
            throw PlatformException(QStringLiteral("no_document"), QStringLiteral("The PDF document is not open."));
        const int page = arguments.value(QStringLiteral("page")).toInt();
        if (page < 0 || page >= document->pageCount())
            throw PlatformException(QStringLiteral("no_page"), QStringLiteral("The PDF document has no such page."));
        return document;
    }
    // An id that is not open yields a null pointer from take(), and deleting that does nothing, so
    // closing twice is harmless.
    void close(int id) { delete _open.take(id); }

private:
    QHash<int, QPdfDocument *> _open;
    int _last = 0;
};

QVariant handle(Documents *documents, const QString &method, const QVariant &arguments)
{
    const QVariantMap map = arguments.toMap();
    if (method == QLatin1String("open")) {
        const int id = documents->open(arguments.toString());
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("pageCount"), documents->find({{QStringLiteral("id"), id}})->pageCount()}};
    }
    if (method == QLatin1String("pageSize")) {
        const QSizeF size = documents->find(map)->pagePointSize(map.value(QStringLiteral("page")).toInt());
        return QVariantMap{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
    }
    if (method == QLatin1String("render")) {
        const QSize size(map.value(QStringLiteral("width")).toInt(), map.value(QStringLiteral("height")).toInt());
        // Bounds the memory before anything is drawn: at 4 bytes a pixel, 8192 by 8192 already
        // takes 256 MiB. A missing width or height becomes 0 and is refused here as well.
        if (size.isEmpty() || size.width() > 8192 || size.height() > 8192)
            throw PlatformException(QStringLiteral("bad_size"), QStringLiteral("The page size is not usable."));
        const QImage image = documents->find(map)->render(map.value(QStringLiteral("page")).toInt(), size);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    if (method == QLatin1String("close")) {
        documents->close(arguments.toInt());
        return true;
    }
    unknownMethod(QString::fromLatin1(channels::pdfRenderer), method);
}

} // namespace

void PdfRendererPlugin::registerWith(PluginRegistrar registrar)
{
    // The handler holds a guarded pointer because the owner deletes the holder; a call that comes
    // after that gets the "closed" error instead of touching freed memory.
    QPointer<Documents> documents = new Documents(registrar.owner());
    registrar.addChannel(QString::fromLatin1(channels::pdfRenderer),
                         [documents](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                             if (!documents)
                                 throw PlatformException(QStringLiteral("closed"), QStringLiteral("The PDF renderer is closed."));
                             co_return handle(documents, method, arguments);
                         });
}

} // namespace halvo::host
