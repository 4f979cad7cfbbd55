// The thread that maps a file's pages ahead of its reader ends when its owner does, also while
// it waits for a reader that fell behind (a dump that stopped at damage).

#include "pages_ahead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace ks::ov2 {
namespace {

TEST(PagesAhead, EndsWhileWaitingForTheReader) {
    constexpr std::size_t kSize = std::size_t{64} << 20;
    void* bytes = ::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(bytes, MAP_FAILED);
    auto ended = std::async(std::launch::async, [&] {
        PagesAhead ahead(static_cast<const std::uint8_t*>(bytes), kSize, std::size_t{4} << 20);
        ahead.Passed(std::size_t{1} << 20);
        // Long enough for the thread to map its reach and wait for the reader.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fputs("PagesAhead: its thread never ended\n", stderr);
        std::_Exit(1);  // the future's wait would hold the test for ever
    }
    ::munmap(bytes, kSize);
}

}  // namespace
}  // namespace ks::ov2
