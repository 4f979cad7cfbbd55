#pragma once
// Sets up the page tables of a mapped file ahead of its reader, on a thread of its own: for a
// large file that costs about as much as the reading, and so runs beside it rather than in a
// fault before each run of pages. With a reach, it keeps no further ahead of the reader than
// that, so that a reader letting go of what it passed holds little of the file at any time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace ks::ov2 {

class PagesAhead {
  public:
    static constexpr std::size_t kStepBytes = std::size_t{2} << 20;
    static constexpr std::size_t kWorthIt = std::size_t{4} << 20;

    // Nothing for less than kWorthIt bytes; reach 0 for no limit.
    PagesAhead(const std::uint8_t* begin, std::size_t size, std::size_t reach);
    // Stops the thread, also while it waits for the reader.
    ~PagesAhead();
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // The reader is at offset.
    void Passed(std::size_t offset);

  private:
    void Map(const std::uint8_t* begin, std::size_t size, std::size_t reach);

    std::atomic<std::size_t> passed_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ks::ov2
