#pragma once
#include <QCoroTask>

#include <functional>

namespace halvo {

// Runs `ask(0)`, `ask(1)`, … `ask(count - 1)`, at most `atOnce` of them at the
// same time, each next one started only while `goOn()` still holds: a page
// that went away or a newer load stops the asking, and only the asks already
// running finish. Completes when every started ask is over, so nothing it
// started runs on after it. The first failure of an ask stops the asking and
// is thrown once the others are over.
//
// An ask that awaits must keep what it needs by value: `ask` itself lives
// until the asking completes, the caller's locals may not.
QCoro::Task<void> askFewAtATime(qsizetype count, qsizetype atOnce, std::function<bool()> goOn,
                                std::function<QCoro::Task<void>(qsizetype index)> ask);

} // namespace halvo
