/*
 * Puts PDF bytes into a file in a fresh temporary folder, loads the document from there and waits
 * on a viewer that shows it. One OpenReport owns both folder and document, so an early return, an
 * exception and a normal close all end in the same cleanup. The checks run from storage to
 * readability to page count to whether the page still wants the result, and the viewer is created
 * after they have passed.
 */
#include "design/ShowResearchReport.h"

#include "data/store/StoreException.h"
#include "design/ResearchReportViewer.h"
#include "l10n/Language.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace halvo {

namespace {

void writeReport(const QString &fileName, const QByteArray &bytes)
{
    // QFile buffers, so write() can accept all the bytes and a full disk shows up in flush(); both
    // are checked.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw StoreException(tx("The PDF could not be stored for viewing.",
                                "Das PDF konnte nicht zum Ansehen abgelegt werden."));
}

// The document is closed and the folder removed when this goes, on every way
// out of showResearchReport.
struct OpenReport {
    QTemporaryDir folder{QDir(QDir::tempPath()).filePath(QLatin1String(reportFolderPrefix) + QStringLiteral("XXXXXX"))};
    QPdfDocument document;
    // The destructor body runs before the members are destroyed, so the file is released before
    // the folder that holds it is removed.
    ~OpenReport() { document.close(); }
};

} // namespace

QCoro::Task<void> showResearchReport(QWidget *context, QByteArray bytes, std::function<bool()> stillWanted,
                                     QString title)
{
    QPointer<QWidget> page(context);
    auto report = std::make_unique<OpenReport>();
    if (!report->folder.isValid())
        throw StoreException(tx("The PDF could not be stored for viewing.",
                                "Das PDF konnte nicht zum Ansehen abgelegt werden."));
    const QString fileName = report->folder.filePath(QStringLiteral("report.pdf"));
    writeReport(fileName, bytes);
    // The document is read from the file, so the coroutine need not keep this copy while the
    // viewer is open.
    bytes.clear();

    const QPdfDocument::Error error = report->document.load(fileName);
    if (error != QPdfDocument::Error::None)
        throw PdfFormatException(tx("PDF could not be read", "PDF nicht lesbar"));
    if (report->document.pageCount() < 1)
        throw PdfFormatException(tx("PDF without pages", "PDF ohne Seiten"));

    // An empty stillWanted counts as yes.
    if (!page || !page->isVisible() || (stillWanted && !stillWanted()))
        co_return;
    // If the viewer is destroyed while this waits, the pointer turns null and the delete below
    // does nothing.
    QPointer<ResearchReportViewer> viewer = new ResearchReportViewer(page, title, &report->document);
    viewer->open();
    co_await viewer->result();
    // The view lets go of the document before the document closes.
    delete viewer.data();
}

} // namespace halvo
