#include "pages_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <system_error>

namespace ks::ov2 {

PagesAhead::PagesAhead(const std::uint8_t* begin, std::size_t size, std::size_t reach) {
    if (size < kWorthIt) {
        return;
    }
    try {
        thread_ = std::thread([this, begin, size, reach] { Map(begin, size, reach); });
    } catch (const std::system_error&) {
        // No thread to be had: the reader's faults do it.
    }
}

PagesAhead::~PagesAhead() {
    stop_ = true;
    Passed(std::numeric_limits<std::size_t>::max());  // a change, to wake a waiting thread
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PagesAhead::Passed(std::size_t offset) {
    passed_ = offset;
    passed_.notify_one();
}

void PagesAhead::Map(const std::uint8_t* begin, std::size_t size, std::size_t reach) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < size; at += kStepBytes) {
        for (std::size_t passed = passed_.load();
             !stop_ && reach > 0 && at > passed && at - passed > reach; passed = passed_.load()) {
            passed_.wait(passed);
        }
        if (stop_) {
            return;
        }
        void* from = const_cast<std::uint8_t*>(begin) + at / page * page;
        if (::madvise(from, std::min(kStepBytes, size - at), MADV_POPULATE_READ) != 0) {
            return;  // an older kernel: the reader's faults do it
        }
    }
}

}  // namespace ks::ov2
