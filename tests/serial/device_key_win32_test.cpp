// Windows opens a port by its COM name: every spelling of one name is one
// port.

#include <gtest/gtest.h>

#include "serial/device_key.h"

namespace kw {
namespace {

TEST(DeviceKey, EverySpellingOfOneComNameIsOnePort) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"\\\\.\\COM3", "\\\\.\\COM3", true},  {"\\\\.\\COM3", "\\\\.\\com3", true},
        {"\\\\.\\COM3", "COM3", true},         {"\\\\?\\COM3", "\\\\.\\COM3", true},
        {"\\\\.\\COM3", "\\\\.\\COM4", false}, {"\\\\.\\COM1", "\\\\.\\COM12", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceKey(c.a) == DeviceKey(c.b), c.same) << c.a << " and " << c.b;
}

}  // namespace
}  // namespace kw
