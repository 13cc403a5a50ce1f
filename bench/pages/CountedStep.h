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

#include <QStringList>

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

// `counted` false: the step runs uninstrumented (a long pass of which only
// a few steps are to be counted).
class CountedStep {
public:
    explicit CountedStep(const char *name, bool counted = true) : _name(name), _counted(counted)
    {
        if (!_counted)
            return;
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
    }
    ~CountedStep()
    {
        if (!_counted)
            return;
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(_name);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    CountedStep(const CountedStep &) = delete;
    CountedStep &operator=(const CountedStep &) = delete;

private:
    [[maybe_unused]] const char *_name;
    bool _counted;
};

// Whether the scroll pass counts its frame `frame`: every frame, or those
// from A to B named as "A-B" in HALVO_BENCH_COUNT_FRAMES.
inline bool countsFrame(int frame)
{
    static const QStringList range = qEnvironmentVariable("HALVO_BENCH_COUNT_FRAMES").split(u'-');
    if (range.size() != 2)
        return true;
    return frame >= range[0].toInt() && frame <= range[1].toInt();
}

} // namespace halvo::bench
