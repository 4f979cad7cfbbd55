#pragma once
// Wraps a file system and makes chosen operations fail, to prove that failures leave stored
// data intact.

#include "platform/device_fs.h"

namespace ks::test {

class FaultInjectingFs final : public FileSystem {
public:
    explicit FaultInjectingFs(FileSystem& inner);  // installs itself
    ~FaultInjectingFs() override;                  // restores inner

    // Writes fail once this many bytes have been written in all (-1: never).
    void FailWritesAfter(std::int64_t bytes) { writeBudget_ = bytes; }
    void FailRenames(bool fail) { failRenames_ = fail; }
    void FailOpensForWriting(bool fail) { failWriteOpens_ = fail; }
    std::int64_t& WriteBudget() { return writeBudget_; }

    std::unique_ptr<File> Open(std::u16string_view path, OpenMode mode) override;
    bool Delete(std::u16string_view path) override { return inner_.Delete(path); }
    bool Rename(std::u16string_view from, std::u16string_view to) override;
    bool Copy(std::u16string_view from, std::u16string_view to, bool failIfExists) override {
        return inner_.Copy(from, to, failIfExists);
    }
    bool CreateDirectory(std::u16string_view path) override { return inner_.CreateDirectory(path); }
    bool RemoveDirectory(std::u16string_view path) override { return inner_.RemoveDirectory(path); }
    std::optional<FindData> Attributes(std::u16string_view path) override {
        return inner_.Attributes(path);
    }
    std::vector<FindData> Find(std::u16string_view pattern) override { return inner_.Find(pattern); }
    std::optional<std::string> HostPath(std::u16string_view path) override {
        return inner_.HostPath(path);
    }

private:
    FileSystem& inner_;
    std::int64_t writeBudget_ = -1;
    bool failRenames_ = false;
    bool failWriteOpens_ = false;
};

}  // namespace ks::test
