/*
 * Checks that a store failure reported while a trace is installed becomes one JSON line, and that
 * one reported after the trace is taken out adds none.
 */
#include "ui/app_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store_failures.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace ks {
namespace {

TEST(AppTrace, HearsOfRegistryWritesThatFailedWhileItIsInstalled) {
    FakeClock clock;
    SetCurrentClock(&clock);
    std::vector<std::string> lines;
    AppTrace trace([&lines](const std::string& line) { lines.push_back(line); }, GetTickCount());
    SetAppTrace(&trace);
    // The trace was started at the clock's earlier reading, so the line carries t = 40.
    clock.Advance(40);
    ReportStoreFailure("catalogue", kRegStorageFailed);
    SetAppTrace(nullptr);
    ReportStoreFailure("last used map", kRegStorageFailed);
    SetCurrentClock(nullptr);

    const std::vector<std::string> expected = {
        R"({"t":40,"event":"not stored","what":"catalogue","result":1009})"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace ks
