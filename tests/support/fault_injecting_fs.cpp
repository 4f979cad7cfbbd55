/*
 * Sits in front of another file system and forwards its calls, except that renames, opens for
 * writing and writes can be made to fail. Files opened through it share one byte budget by
 * reference, so it is used up across all of them and the wrapper must outlive them.
 */
#include "support/fault_injecting_fs.h"

#include <algorithm>

namespace ks::test {
namespace {

class FaultyFile final : public File {
public:
    FaultyFile(std::unique_ptr<File> inner, std::int64_t& budget)
        : inner_(std::move(inner)), budget_(budget) {}
    std::int64_t Read(void* buffer, std::size_t n) override { return inner_->Read(buffer, n); }
    std::int64_t Write(const void* buffer, std::size_t n) override {
        if (budget_ < 0) {
            return inner_->Write(buffer, n);
        }
        // With 10 bytes left, a write of 8 passes, the next of 8 is cut to 2 and reports 2, and
        // the one after returns -1.
        auto allowed = static_cast<std::size_t>(std::min<std::int64_t>(budget_, n));
        if (allowed == 0) {
            return -1;
        }
        std::int64_t put = inner_->Write(buffer, allowed);
        // Only bytes the inner file took are charged.
        if (put > 0) {
            budget_ -= put;
        }
        return put;
    }
    std::int64_t Seek(std::int64_t offset, SeekFrom from) override {
        return inner_->Seek(offset, from);
    }
    std::int64_t Size() override { return inner_->Size(); }
    bool Truncate(std::int64_t size) override { return inner_->Truncate(size); }

private:
    std::unique_ptr<File> inner_;
    std::int64_t& budget_;
};

}  // namespace

FaultInjectingFs::FaultInjectingFs(FileSystem& inner) : inner_(inner) { SetFileSystem(this); }

FaultInjectingFs::~FaultInjectingFs() { SetFileSystem(&inner_); }

std::unique_ptr<File> FaultInjectingFs::Open(std::u16string_view path, OpenMode mode) {
    if (failWriteOpens_ && mode != OpenMode::kRead) {
        return nullptr;
    }
    auto file = inner_.Open(path, mode);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<FaultyFile>(std::move(file), writeBudget_);
}

bool FaultInjectingFs::Rename(std::u16string_view from, std::u16string_view to) {
    return !failRenames_ && inner_.Rename(from, to);
}

}  // namespace ks::test
