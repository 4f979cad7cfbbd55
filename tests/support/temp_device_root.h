#pragma once
// A fresh device root in a temporary host folder, installed as the file system for the
// lifetime of the object and removed afterwards.

#include <string>
#include <string_view>

#include "platform/device_fs.h"

namespace ks::test {

class TempDeviceRoot {
public:
    TempDeviceRoot();
    ~TempDeviceRoot();
    TempDeviceRoot(const TempDeviceRoot&) = delete;
    TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;

    const std::string& HostRoot() const { return root_; }
    HostFileSystem& Fs() { return fs_; }
    // Host path of a device path (which must be valid).
    std::string Host(std::u16string_view devicePath);
    // Writes bytes to a device path, creating the folders on the way.
    void Put(std::u16string_view devicePath, std::string_view bytes);
    // The bytes at a device path; empty when the file is missing.
    std::string Get(std::u16string_view devicePath);
    bool Exists(std::u16string_view devicePath);

private:
    std::string root_;
    HostFileSystem fs_;
};

}  // namespace ks::test
