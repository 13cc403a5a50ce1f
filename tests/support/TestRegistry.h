#pragma once
#include <QObject>
#include <functional>
#include <vector>

// Lets one test executable hold several Qt Test classes: each class file
// registers itself with HALVO_TEST(Class), and the shared main runs them all.
namespace halvo::test {

struct TestEntry {
    const char *name;
    std::function<QObject *()> make;
};

std::vector<TestEntry> &registeredTests();

struct TestRegistrar {
    TestRegistrar(const char *name, std::function<QObject *()> make)
    {
        registeredTests().push_back({name, std::move(make)});
    }
};

} // namespace halvo::test

#define HALVO_TEST(Class) \
    static const ::halvo::test::TestRegistrar halvoTestRegistrar_##Class(#Class, [] { return new Class; });
