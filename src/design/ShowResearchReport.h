#pragma once
#include "domain/SentenceException.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace halvo {

// A PDF that cannot be shown: unreadable, or without a single page.
class PdfFormatException : public SentenceException {
public:
    using SentenceException::SentenceException;
};

// The prefix of the temporary folder that holds a PDF while it is shown.
inline constexpr char reportFolderPrefix[] = "halvo-report-";

// Shows the PDF `bytes` in the app's PDF viewer over the window of `context`,
// titled `title`. The bytes go into "report.pdf" in a fresh folder in the
// temporary folder, which lives exactly as long as this call: it is removed
// when the viewer has closed, when the page was no longer wanted (`context`
// gone or hidden, or `stillWanted` false; then nothing shows), and on every
// failure, which is passed on. A PDF that cannot be read or has no pages fails
// with PdfFormatException before anything shows.
QCoro::Task<void> showResearchReport(QWidget *context, QByteArray bytes, std::function<bool()> stillWanted,
                                     QString title);

} // namespace halvo
