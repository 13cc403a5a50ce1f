// Opens the pages that show long service lists (tasks, calendar, workspace
// files) with many and with few entries in an offscreen window, and reports
// per page how much longer the long list takes to its first painted frame, and
// the slowest frame while scrolling through it. A long list must open about as
// fast as a short one. Each page's measurement lives in bench/pages.
//
// Usage: bench_pages [page name ...]   (all pages when none is named)
#include "pages/PageBench.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace halvo::bench {

namespace {
std::vector<PageBench> &registry()
{
    static std::vector<PageBench> benches;
    return benches;
}
} // namespace

bool registerPageBench(PageBench bench)
{
    registry().push_back(std::move(bench));
    return true;
}

} // namespace halvo::bench

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList wanted = app.arguments().mid(1);
    auto benches = halvo::bench::registry();
    std::sort(benches.begin(), benches.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    int ran = 0;
    for (const auto &bench : benches) {
        if (!wanted.isEmpty() && !wanted.contains(bench.name))
            continue;
        std::printf("== %s\n", qPrintable(bench.name));
        std::fflush(stdout);
        bench.run();
        ++ran;
    }
    if (ran == 0) {
        std::fprintf(stderr, "bench_pages: no page measured (known: %d)\n", int(benches.size()));
        return 1;
    }
    return 0;
}
