#pragma once
#include "support/MetaTypes.h"
#include <QString>
#include <QTest>

#include <optional>

namespace halvo::test {

// The rows of a request made with the user's token that has to fail before
// anything is sent: no service address, no token, an empty token.
inline void addMissingAccessRows()
{
    QTest::addColumn<bool>("withAddress");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::newRow("no address") << false << std::optional<QString>(QStringLiteral("tok"));
    QTest::newRow("no token") << true << std::optional<QString>();
    QTest::newRow("empty token") << true << std::optional<QString>(QString());
}

} // namespace halvo::test
