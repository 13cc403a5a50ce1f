#include "application/FewAtATime.h"

#include <exception>
#include <memory>
#include <vector>

namespace halvo {

namespace {

struct Asking {
    qsizetype count = 0;
    qsizetype next = 0;
    std::function<bool()> goOn;
    std::function<QCoro::Task<void>(qsizetype)> ask;
    std::exception_ptr failure;
};

// One of the asking's lanes: takes the next index not yet asked until none is
// left, the asking is stopped or an ask failed.
QCoro::Task<void> askInTurn(std::shared_ptr<Asking> asking)
{
    while (asking->next < asking->count && !asking->failure && asking->goOn()) {
        const qsizetype index = asking->next++;
        try {
            // Named before the await (g++ 12 mishandles temporaries inside co_await).
            QCoro::Task<void> one = asking->ask(index);
            co_await std::move(one);
        } catch (...) {
            if (!asking->failure)
                asking->failure = std::current_exception();
        }
    }
}

} // namespace

QCoro::Task<void> askFewAtATime(qsizetype count, qsizetype atOnce, std::function<bool()> goOn,
                                std::function<QCoro::Task<void>(qsizetype index)> ask)
{
    auto asking = std::make_shared<Asking>();
    asking->count = count;
    asking->goOn = std::move(goOn);
    asking->ask = std::move(ask);
    // The lanes start as they are made; each is awaited, so none outlives this.
    std::vector<QCoro::Task<void>> lanes;
    for (qsizetype i = 0; i < qMin(atOnce, count); ++i)
        lanes.push_back(askInTurn(asking));
    for (QCoro::Task<void> &lane : lanes)
        co_await std::move(lane);
    if (asking->failure)
        std::rethrow_exception(asking->failure);
}

} // namespace halvo
