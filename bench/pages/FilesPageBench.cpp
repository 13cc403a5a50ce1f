// The workspace browser's folder list with 1,000 entries against 10: reading
// the service's listing, building the list and painting its first frame, in
// an offscreen window as wide as the browser's column. Only the rows in view
// are built, so the long folder must open about as fast as the short one.
#include "application/rules/WorkspaceRules.h"
#include "design/LazyRows.h"
#include "features/workspace/WorkspaceRows.h"
#include "pages/PageBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace halvo::bench {

namespace {

QByteArray filesAnswer(int count)
{
    QJsonArray entries;
    for (int i = 0; i < count; ++i)
        entries.append(QJsonObject{{"name", QStringLiteral("file-%1.txt").arg(i, 4, 10, QLatin1Char('0'))},
                                   {"kind", i % 10 == 0 ? "directory" : "file"},
                                   {"size", 1000 + i}});
    return QJsonDocument(QJsonObject{{"entries", entries}, {"truncated", count >= 1000}}).toJson(QJsonDocument::Compact);
}

// Microseconds from the answer's bytes to the first painted frame of the list.
qint64 openFolder(const QByteArray &answer)
{
    QWidget window;
    window.resize(900, 700);
    auto *layout = new QVBoxLayout(&window);
    auto *rows = new LazyRows(&window);
    layout->addWidget(rows);
    window.show();
    QApplication::processEvents();
    auto state = std::make_shared<WorkspaceRowState>();

    QElapsedTimer timer;
    timer.start();
    const WorkspaceListing listing = WorkspaceListing::fromJson(QJsonDocument::fromJson(answer).object());
    const QList<WorkspaceEntry> entries = listing.entries;
    rows->setRows(int(entries.size()) + (listing.truncated ? 1 : 0), WorkspaceFileRow::height,
                  [entries, state](int row, QWidget *parent) -> QWidget * {
                      if (row >= entries.size())
                          return new QWidget(parent);
                      return new WorkspaceFileRow(entries.at(row), entries.at(row).name, state, parent);
                  });
    const QPixmap frame = window.grab();
    const qint64 elapsed = timer.nsecsElapsed() / 1000;
    if (frame.isNull())
        std::fprintf(stderr, "files: no frame painted\n");
    return elapsed;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void run()
{
    const QByteArray many = filesAnswer(1000);
    const QByteArray few = filesAnswer(10);
    for (int i = 0; i < 3; ++i) {
        openFolder(many);
        openFolder(few);
    }
    std::vector<qint64> manyTimes;
    std::vector<qint64> fewTimes;
    for (int i = 0; i < 15; ++i) {
        manyTimes.push_back(openFolder(many));
        fewTimes.push_back(openFolder(few));
    }
    const qint64 manyMedian = median(manyTimes);
    const qint64 fewMedian = median(fewTimes);
    std::printf("files: 1,000 entries %.2f ms, 10 entries %.2f ms (medians of 15)\n", manyMedian / 1000.0,
                fewMedian / 1000.0);
    std::printf("RESULT files_open_ratio=%.2f\n", double(manyMedian) / double(std::max<qint64>(1, fewMedian)));
    std::fflush(stdout);
}

const bool registered = registerPageBench({QStringLiteral("files"), &run});

} // namespace

} // namespace halvo::bench
