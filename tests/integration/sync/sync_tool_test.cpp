// kerbsentry-sync as a user runs it: its command line, its result line and exit status, and the
// work it does against spotbank-sim.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "spotbank_peer.h"

namespace ks::test {
namespace {

// A status of -1 means no exit code was obtained, so it can't be mistaken for the 0, 1 or 2 the
// tests expect.
struct ToolRun {
    int status = -1;
    std::string out;  // standard output and standard error together
};

class SyncToolTest : public ::testing::Test {
  protected:
    // Each test gets its own service and an empty device folder below the service's folder. The
    // registry entry goes in through the registry tool, so the tool under test finds it as stored
    // data in the device root.
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(service.Start(reason, {.seedFiles = {SpotbankPeer::ExampleSeed()}})) << reason;
        root = service.Folder() + "/device";
        std::filesystem::create_directories(root + "/Maps/Germany");
        // The map the navigator last used, as the program keeps it.
        std::ofstream reg(service.Folder() + "/map.reg");
        // The registry text format escapes backslashes inside quoted values. The literal's four
        // become two in the file, which stand for one in the stored path: \Maps\Germany\. Key
        // names in brackets are not escaped.
        reg << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry\\LastUsedMap]\r\n"
            << "\"Name\"=\"Germany\"\r\n\"Path\"=\"\\\\Maps\\\\Germany\\\\\"\r\n";
        // Closing flushes the text to disk before another process reads it.
        reg.close();
        ASSERT_EQ(Shell(std::string(KERBSENTRY_REG_TOOL) + " --device-root '" + root +
                        "' import '" + service.Folder() + "/map.reg'")
                      .status,
                  0);
    }
    // Runs the command through the shell with standard error merged into the pipe. The loop reads
    // to end of file before pclose, so a command with much output can't block on a full pipe while
    // this side waits for it to end.
    static ToolRun Shell(const std::string& command) {
        ToolRun run;
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            run.out.append(buffer.data(), n);
        int status = ::pclose(pipe);
        // pclose returns a wait status, not the exit code: on Linux an exit code of 1 arrives as
        // 256. A shell ended by a signal has no exit code and gives -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    ToolRun Tool(const std::string& arguments) {
        return Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --device-root '" + root +
                     "' --service " + service.Url() + " " + arguments);
    }
    // Drops trailing newlines, then keeps what follows the last one left: "a\nresult=0\n" is cut
    // to ten characters and yields "result=0". With no newline inside, npos + 1 wraps to 0 and the
    // whole text is returned.
    static std::string LastLine(const std::string& text) {
        std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
        return trimmed.substr(trimmed.find_last_of('\n') + 1);
    }

    SpotbankPeer service;
    std::string root;
};

// The order matters: every Tool call is a new process, so what one step leaves for the next has to
// be in the device root or in the service.
TEST_F(SyncToolTest, ValidateRefreshAndSynchronizeInTurn) {
    ToolRun refused = Tool("validate driver@example.org wrong-code");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(LastLine(refused.out), "result=-12");
    EXPECT_NE(refused.out.find("The e-mail address and/or security code were invalid"),
              std::string::npos);
    EXPECT_EQ(refused.out.find("wrong-code"), std::string::npos);  // never shown

    // The refused validation must not have stored the account, or this refresh would find one.
    ToolRun before = Tool("refresh");
    EXPECT_EQ(before.status, 1);  // no account stored yet
    ToolRun validated = Tool("validate driver@example.org 4711-0815");
    EXPECT_EQ(validated.status, 0) << validated.out;
    EXPECT_EQ(LastLine(validated.out), "result=0");
    EXPECT_EQ(validated.out.find("4711-0815"), std::string::npos);

    ToolRun refreshed = Tool("refresh");
    EXPECT_EQ(refreshed.status, 0) << refreshed.out;
    EXPECT_NE(refreshed.out.find("Receiving list of overlays"), std::string::npos);

    // An unknown type counts as wrong usage (2), whereas a country not yet chosen is a failed run
    // (1).
    EXPECT_EQ(Tool("synchronize --check 999").status, 2);  // no such type in the catalogue
    ToolRun noCountry = Tool("synchronize");
    EXPECT_EQ(noCountry.status, 1);
    EXPECT_NE(noCountry.out.find("First select the country"), std::string::npos);

    // Both spellings of the option are used, with a space and with an equals sign, and each
    // checked type has to produce its own file.
    ToolRun synced = Tool("synchronize --country 1 --check 101 --check=201");
    EXPECT_EQ(synced.status, 0) << synced.out;
    EXPECT_EQ(LastLine(synced.out), "result=0");
    EXPECT_NE(synced.out.find("Downloading overlay 'Fixed Camera'"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root + "/Maps/Germany/Fixed_Camera.ov2"));
    EXPECT_TRUE(std::filesystem::exists(root + "/Maps/Germany/Red_Light_Camera.ov2"));

    // The choices were stored: the next run needs none of them.
    std::filesystem::remove(root + "/Maps/Germany/Fixed_Camera.ov2");
    // With the file removed first, its return proves that this run wrote it again.
    EXPECT_EQ(Tool("synchronize").status, 0);
    EXPECT_TRUE(std::filesystem::exists(root + "/Maps/Germany/Fixed_Camera.ov2"));
}

TEST_F(SyncToolTest, WrongUsageAndHelp) {
    EXPECT_EQ(Tool("").status, 2);
    EXPECT_EQ(Tool("validate only-one").status, 2);
    EXPECT_EQ(Tool("frobnicate").status, 2);
    // Help and version are asked for without a device root or a service, so they must work with
    // neither.
    ToolRun help = Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("1/100000 degree"), std::string::npos);
    EXPECT_EQ(Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --version").status, 0);
}

TEST_F(SyncToolTest, UnreachableServiceFailsWithTheMessage) {
    // Calls Shell directly because Tool would insert the address of the service that SetUp
    // started.
    ToolRun run = Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --device-root '" + root +
                        "' --service http://127.0.0.1:1 validate a@b.c d");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LastLine(run.out), "result=-3");
    EXPECT_NE(run.out.find("could not connect"), std::string::npos);
}

}  // namespace
}  // namespace ks::test
