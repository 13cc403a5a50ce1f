#pragma once
#include <QObject>
#include <functional>
#include <vector>

// Lets one test executable hold the Qt Test classes of many areas: each class
// file registers itself with HALVO_TEST(Class), and the shared main runs those
// that its arguments pick.
namespace halvo::test {

struct TestEntry {
    const char *name;
    // The source file, whose folder names the class's test area.
    const char *file;
    std::function<QObject *()> make;
};

std::vector<TestEntry> &registeredTests();

struct TestRegistrar {
    TestRegistrar(const char *name, const char *file, std::function<QObject *()> make)
    {
        registeredTests().push_back({name, file, std::move(make)});
    }
};

} // namespace halvo::test

#define HALVO_TEST(Class) \
    static const ::halvo::test::TestRegistrar halvoTestRegistrar_##Class(#Class, __FILE__, [] { return new Class; });
