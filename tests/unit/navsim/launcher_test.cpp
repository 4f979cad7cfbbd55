// The launcher that lets a device search find navsim: an executable script passing its options
// through untouched, whatever characters they hold.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "launcher.h"
#include "support/temp_device_root.h"

namespace ks::navsim {
namespace {

std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, got);
        }
        ::pclose(p);
    }
    return out;
}

TEST(Launcher, StartsNavsimWithItsOptionsVerbatim) {
    test::TempDeviceRoot root;
    // /bin/echo stands in for navsim: the script's command line comes back as text.
    const std::vector<std::string> args{"--map", "My Map", "it's", "$HOME", "`id`", "a\"b;c"};
    const std::u16string path =
        InstallLauncher(u"\\Program Files\\Nav", LauncherScript("/bin/echo", "/dev/root x", args));
    ASSERT_EQ(path, u"\\Program Files\\Nav\\TomTom Navigator.exe");
    const std::string host = root.Host(path);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    const std::string expected = " --map My Map it's $HOME `id` a\"b;c extra\n";
    EXPECT_EQ(Output("env -u KERBSENTRY_DEVICE_ROOT '" + host + "' extra"),
              "--device-root /dev/root x" + expected);
    // The starter's device root, when it names one, wins.
    EXPECT_EQ(Output("KERBSENTRY_DEVICE_ROOT=/other '" + host + "' extra"),
              "--device-root /other" + expected);
}

TEST(Launcher, QuotesForTheShell) {
    EXPECT_EQ(ShellQuote("plain"), "'plain'");
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(ShellQuote(""), "''");
}

}  // namespace
}  // namespace ks::navsim
