#pragma once
#include "support/LanguageScope.h"

#include <QObject>

#include <optional>

namespace halvo::test {

// The base of a test class whose every case reads English texts. Qt Test
// finds init() and cleanup() here when the class has none of its own; a class
// with its own calls these first and last.
class EnglishTest : public QObject {
    Q_OBJECT
protected slots:
    void init() { _english.emplace("en"); }
    void cleanup() { _english.reset(); }

private:
    std::optional<LanguageScope> _english;
};

} // namespace halvo::test
