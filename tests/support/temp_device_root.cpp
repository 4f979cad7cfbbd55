/*
 * Creates a temporary host folder and installs a file system over it as the current one. Put, Get
 * and Exists take device paths and reach the files directly on the host, with Host doing the
 * translation.
 */
#include "support/temp_device_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ks::test {
namespace {

std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ks-device-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
}

}  // namespace

// root_ is declared before fs_, so the folder exists by the time the file system is built on it.
TempDeviceRoot::TempDeviceRoot() : root_(MakeTempFolder()), fs_(root_) { SetFileSystem(&fs_); }

TempDeviceRoot::~TempDeviceRoot() {
    // Uninstalled first, so the current file system never refers to a deleted folder. Removal
    // errors are swallowed, since a destructor must not throw.
    SetFileSystem(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempDeviceRoot::Host(std::u16string_view devicePath) {
    auto host = fs_.HostPath(devicePath);
    EXPECT_TRUE(host.has_value());
    // An untranslatable path fails the test, yet the fallback keeps later file access inside the
    // temporary folder.
    return host.value_or(root_ + "/invalid");
}

void TempDeviceRoot::Put(std::u16string_view devicePath, std::string_view bytes) {
    std::filesystem::path host = Host(devicePath);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDeviceRoot::Get(std::u16string_view devicePath) {
    std::ifstream in(Host(devicePath), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool TempDeviceRoot::Exists(std::u16string_view devicePath) {
    return std::filesystem::exists(Host(devicePath));
}

}  // namespace ks::test
