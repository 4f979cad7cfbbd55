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

// Runs the sync tool as a child process through the shell and judges it by exit status, output and
// the overlay files it leaves. Each test starts its own service and keeps the device root inside
// that service's folder. Tool adds the root and service address to a command and hands it to
// Shell; tests that need piped input, a terminal or another address call Shell themselves. Runs
// within a test share the device root, so what one stores the next one finds, and their order
// matters. The tests expect 0 for success, 1 for a failed operation and 2 for unusable arguments.
struct ToolRun {
    int status = -1;
    std::string out;  // standard output and standard error together
};

class SyncToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(service.Start(reason, {.seedFiles = {SpotbankPeer::ExampleSeed()}})) << reason;
        root = service.Folder() + "/device";
        std::filesystem::create_directories(root + "/Maps/Germany");
        // The map the navigator last used, as the program keeps it.
        std::ofstream reg(service.Folder() + "/map.reg");
        // Backslashes are escaped once for C++ and once for the .reg format, so the stored path is
        // \Maps\Germany\, the folder created above.
        reg << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry\\LastUsedMap]\r\n"
            << "\"Name\"=\"Germany\"\r\n\"Path\"=\"\\\\Maps\\\\Germany\\\\\"\r\n";
        // Closing flushes the text; the stream is still in scope when the import below reads the
        // file.
        reg.close();
        ASSERT_EQ(Shell(std::string(KERBSENTRY_REG_TOOL) + " --device-root '" + root +
                        "' import '" + service.Folder() + "/map.reg'")
                      .status,
                  0);
    }
    // In a pipeline the status and the redirected standard error are those of the last command. A
    // command ended by a signal gives -1.
    static ToolRun Shell(const std::string& command) {
        ToolRun run;
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        // Output is read to its end before pclose; a child facing a full pipe would otherwise
        // never finish.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            run.out.append(buffer.data(), n);
        int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    // The arguments go in unquoted so that the shell splits them; a caller has to quote paths
    // itself.
    ToolRun Tool(const std::string& arguments) {
        return Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --device-root '" + root +
                     "' --service " + service.Url() + " " + arguments);
    }
    // Trailing newlines are dropped first, so "a\nresult=0\n" gives "result=0". Empty text gives
    // an empty string, since npos + 1 is 0 in both steps.
    static std::string LastLine(const std::string& text) {
        std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
        return trimmed.substr(trimmed.find_last_of('\n') + 1);
    }

    SpotbankPeer service;
    std::string root;
};

TEST_F(SyncToolTest, ValidateRefreshAndSynchronizeInTurn) {
    ToolRun refused = Tool("validate driver@example.org wrong-code");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(LastLine(refused.out), "result=-12");
    EXPECT_NE(refused.out.find("The e-mail address and/or security code were invalid"),
              std::string::npos);
    EXPECT_EQ(refused.out.find("wrong-code"), std::string::npos);  // never shown

    // Also shows that the refused validation above left no usable account behind.
    ToolRun before = Tool("refresh");
    EXPECT_EQ(before.status, 1);  // no account stored yet
    ToolRun validated = Tool("validate driver@example.org 4711-0815");
    EXPECT_EQ(validated.status, 0) << validated.out;
    EXPECT_EQ(LastLine(validated.out), "result=0");
    EXPECT_EQ(validated.out.find("4711-0815"), std::string::npos);

    ToolRun refreshed = Tool("refresh");
    EXPECT_EQ(refreshed.status, 0) << refreshed.out;
    EXPECT_NE(refreshed.out.find("Receiving list of overlays"), std::string::npos);

    // Runs after the refresh, so there is a catalogue to look the type up in. An unknown type
    // counts as a bad argument (2), while the missing country below is a failed operation (1).
    EXPECT_EQ(Tool("synchronize --check 999").status, 2);  // no such type in the catalogue
    ToolRun noCountry = Tool("synchronize");
    EXPECT_EQ(noCountry.status, 1);
    EXPECT_NE(noCountry.out.find("First select the country"), std::string::npos);

    // Uses both spellings of the option, with a space and with an equals sign; the two files
    // checked below show that both choices took effect.
    ToolRun synced = Tool("synchronize --country 1 --check 101 --check=201");
    EXPECT_EQ(synced.status, 0) << synced.out;
    EXPECT_EQ(LastLine(synced.out), "result=0");
    EXPECT_NE(synced.out.find("Downloading overlay 'Fixed Camera'"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root + "/Maps/Germany/Fixed_Camera.ov2"));
    EXPECT_TRUE(std::filesystem::exists(root + "/Maps/Germany/Red_Light_Camera.ov2"));

    // The choices were stored: the next run needs none of them.
    std::filesystem::remove(root + "/Maps/Germany/Fixed_Camera.ov2");
    // The file was removed just before, so finding it again proves that this run downloaded it.
    EXPECT_EQ(Tool("synchronize").status, 0);
    EXPECT_TRUE(std::filesystem::exists(root + "/Maps/Germany/Fixed_Camera.ov2"));
}

// The code from a file, from standard input, or typed at a terminal that does not show it;
// never more than one of them.
TEST_F(SyncToolTest, TheSecurityCodeNeedNotStandOnTheCommandLine) {
    const std::string file = service.Folder() + "/code.txt";
    // The line ends in CR LF, and neither character may become part of the code that is sent.
    std::ofstream(file) << "4711-0815\r\n";
    ToolRun fromFile = Tool("validate driver@example.org --code-file '" + file + "'");
    EXPECT_EQ(fromFile.status, 0) << fromFile.out;
    EXPECT_EQ(LastLine(fromFile.out), "result=0");

    // A valid code was accepted just before, so a wrong one is piped in here: only a tool that
    // really sends what it read gets -12.
    ToolRun fromInput =
        Shell("printf 'wrong\\n' | " + std::string(KERBSENTRY_SYNC_TOOL) + " --device-root '" +
              root + "' --service " + service.Url() + " validate driver@example.org --code -");
    EXPECT_EQ(LastLine(fromInput.out), "result=-12") << "the code read is the one sent";

    // script(1) gives the tool a terminal; what the terminal echoes is in its output. The code
    // is typed once the question stands, as a user would.
    ToolRun typed =
        Shell("(sleep 1; printf '4711-0815\\n') | script -qec \"" +
              std::string(KERBSENTRY_SYNC_TOOL) + " --device-root '" + root + "' --service " +
              service.Url() + " validate driver@example.org\" /dev/null");
    EXPECT_EQ(typed.status, 0) << typed.out;
    EXPECT_NE(typed.out.find("Security code: "), std::string::npos) << typed.out;
    EXPECT_NE(typed.out.find("validated!"), std::string::npos) << typed.out;
    // Looks for the first half alone, so a partly echoed code fails as well.
    EXPECT_EQ(typed.out.find("4711"), std::string::npos) << "the typed code was shown";

    ToolRun none = Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --device-root '" + root +
                         "' validate driver@example.org < /dev/null");
    EXPECT_EQ(none.status, 2) << "no terminal and no code: " << none.out;
    EXPECT_NE(none.out.find("no security code"), std::string::npos) << none.out;
    // Three argument errors: two sources for the code at once, a literal code after --code, and a
    // code file that does not exist.
    EXPECT_EQ(Tool("validate a@b.c CODE --code-file '" + file + "'").status, 2);
    EXPECT_EQ(Tool("validate a@b.c --code secret").status, 2) << "--code takes - only";
    EXPECT_EQ(Tool("validate a@b.c --code-file '" + file + ".missing'").status, 2);
}

TEST_F(SyncToolTest, WrongUsageAndHelp) {
    // In turn: no command, no address, one argument too many, and an unknown command.
    EXPECT_EQ(Tool("").status, 2);
    EXPECT_EQ(Tool("validate").status, 2);
    EXPECT_EQ(Tool("validate a@b.c d e").status, 2);
    EXPECT_EQ(Tool("frobnicate").status, 2);
    // Help and version are asked for without a device root or service, and must succeed all the
    // same.
    ToolRun help = Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("1/100000 degree"), std::string::npos);
    EXPECT_NE(help.out.find("--code-file"), std::string::npos);
    EXPECT_NE(help.out.find("every user"), std::string::npos) << "the argument's warning";
    EXPECT_EQ(Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --version").status, 0);
}

TEST_F(SyncToolTest, UnreachableServiceFailsWithTheMessage) {
    // Calls Shell directly to replace the fixture's service address with loopback port 1, where
    // normally nothing listens. The result is -3 with exit status 1, unlike the -12 of a refused
    // code.
    ToolRun run = Shell(std::string(KERBSENTRY_SYNC_TOOL) + " --device-root '" + root +
                        "' --service http://127.0.0.1:1 validate a@b.c d");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LastLine(run.out), "result=-3");
    EXPECT_NE(run.out.find("could not connect"), std::string::npos);
}

}  // namespace
}  // namespace ks::test
