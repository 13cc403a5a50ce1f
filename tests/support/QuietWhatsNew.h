#pragma once
#include "design/WhatsNew.h"

namespace halvo::test {

// Keeps the what's-new check from opening its sheet while a test drives the
// shell: the installed version reads as one with nothing new to show.
inline void quietWhatsNew()
{
    setInstalledVersionSource([]() -> QCoro::Task<QString> { co_return QStringLiteral("0.0.1"); });
    resetWhatsNewRun();
}

// Hands the installed version back to the app's own source.
inline void restoreWhatsNew()
{
    setInstalledVersionSource({});
}

} // namespace halvo::test
