#pragma once
// Counting each step's instructions under callgrind: run the benchmark as
//   valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no bench_pages NAME
// and every counted step (an opening, one scroll frame) is written as a dump
// of its own, whatever the machine's load; what prepares the steps runs
// uninstrumented. Without valgrind's headers, or outside valgrind, the
// requests cost nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <time.h>

namespace halvo::bench {

// The processor time this thread has used, in milliseconds: unlike the wall
// clock it does not count the time other processes took the processor.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class CountedStep {
public:
    explicit CountedStep(const char *name) : _name(name)
    {
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
    }
    ~CountedStep()
    {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(_name);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    CountedStep(const CountedStep &) = delete;
    CountedStep &operator=(const CountedStep &) = delete;

private:
    [[maybe_unused]] const char *_name;
};

} // namespace halvo::bench
