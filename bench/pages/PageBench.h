#pragma once
#include <QString>

#include <functional>

namespace halvo::bench {

// One page's measurement in bench_pages. Each page registers its own from a
// file of its own in bench/pages; bench_pages runs them in name order (or only
// the ones named on its command line) and each prints its own RESULT line.
struct PageBench {
    QString name;
    std::function<void()> run;
};

// Registers `bench` at start-up; use as `static const bool registered = registerPageBench({...});`.
bool registerPageBench(PageBench bench);

} // namespace halvo::bench
