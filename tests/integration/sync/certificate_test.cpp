// Certificates the sync tool refuses, made by openssl for each case and served by spotbank-sim
// over HTTPS: the message keeps "could not connect" and says why.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spotbank_peer.h"

// Each case makes a throwaway authority and server certificate with openssl, starts spotbank-sim
// on them and runs the sync tool against it on 127.0.0.1. The tool's last output line, exit status
// and message then show whether the connection was refused and why. The steps depend on each
// other: the service is started with the files openssl wrote, and the tool needs the port the
// service reports. All of them work in one temporary folder, which TearDown removes after stopping
// the service.
extern char** environ;

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Each refused row differs from the accepted one in a single input: days, names or trusted. An
// empty reason also selects the success checks, so result and reason must agree.
struct CertificateCase {
    const char* legend;
    const char* names;  // the certificate's subjectAltName
    int days;           // negative: it ran out that many days ago
    bool trusted;       // its authority named in KERBSENTRY_CA_FILE
    const char* result;
    const char* reason;  // what the message adds; "" for none
};

// The appended redirection binds to the last command of a pipeline, and the shell reports that
// command's status too. With "printf ... | tool", both therefore concern the tool. A command ended
// by a signal gives -1.
std::string Capture(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

class RefusedCertificates : public ::testing::TestWithParam<CertificateCase> {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/ks-certificates-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // The guard matters: kill with -1 would signal every process this user may signal. Waiting
        // afterwards reaps the child, so it is gone before its folder is deleted.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(folder_);
    }
    // An authority and a server certificate signed by it, as the case asks.
    bool MakeCertificates(const CertificateCase& c) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // openssl reads it.
        std::ofstream(folder_ + "/server.ext")
            << "subjectAltName=" << c.names << "\nbasicConstraints=CA:FALSE\n";
        // Three steps joined by &&, so the first failure decides the status: a self-signed
        // authority, a server key with its request, and the signing. Only the signing uses c.days;
        // with -1 the certificate ended a day ago while the authority is still valid. The
        // parentheses send the output of all three to one log.
        const std::string script =
            "cd '" + folder_ +
            "' && ( openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
            " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Test authority'"
            " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
            " -keyout server.key -out server.csr -subj '/CN=Spotbank test'"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
            " -days " +
            std::to_string(c.days) +
            " -sha256 -extfile server.ext -out server.pem ) > openssl.log 2>&1";
        return std::system(script.c_str()) == 0;
    }
    // spotbank-sim on those certificates; the port it took, or 0.
    int StartService() {
        // The folder is new for each test, so a port found here can't be left over from an earlier
        // service.
        const std::string portFile = folder_ + "/port";
        std::vector<std::string> args = {SpotbankPeer::ProgramPath(),
                                         "--port-file",
                                         portFile,
                                         "--seed",
                                         SpotbankPeer::ExampleSeed(),
                                         "--cert",
                                         folder_ + "/server.pem",
                                         "--key",
                                         folder_ + "/server.key"};
        // These pointers refer into the strings of args, which must stay alive and unchanged until
        // the spawn. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            // A failed spawn leaves the pid unspecified, so it is reset for TearDown's check.
            pid_ = -1;
            return 0;
        }
        // Waits up to ten seconds, looking every 20 ms. The file is opened anew each round because
        // it may not exist yet; a missing or empty one leaves port at 0 and the loop goes on.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream in(portFile);
            int port = 0;
            if (in >> port && port > 0)
                return port;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    std::string folder_;
    pid_t pid_ = -1;
};

TEST_P(RefusedCertificates, SayWhyTheConnectionFailed) {
    const CertificateCase& c = GetParam();
    ASSERT_TRUE(MakeCertificates(c)) << "openssl failed, see " << folder_ << "/openssl.log";
    const int port = StartService();
    ASSERT_GT(port, 0) << "spotbank-sim did not start";
    // Standing directly before the tool in the pipeline, the assignment reaches the tool alone and
    // not printf.
    const std::string trust = c.trusted ? "KERBSENTRY_CA_FILE='" + folder_ + "/ca.pem' " : "";
    int status = -1;
    const std::string out =
        Capture("printf '4711-0815\\n' | " + trust + KERBSENTRY_SYNC_TOOL + " --device-root '" +
                    folder_ + "/device' --service https://127.0.0.1:" + std::to_string(port) +
                    " validate driver@example.org --code -",
                status);
    // The search starts before the final newline: in "a\nresult=0\n" it finds the one at index 1
    // and keeps "result=0\n". With a single line nothing is found, and npos + 1 is 0, which keeps
    // it whole.
    const std::string last = out.substr(out.find_last_of('\n', out.size() - 2) + 1);
    EXPECT_EQ(last, std::string(c.result) + "\n") << out;
    if (*c.reason != 0) {
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("could not connect to the Spotbank website"), std::string::npos) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    } else {
        EXPECT_EQ(status, 0) << out;
    }
}

// The last row is the control: it connects with the same setup, so the refusals above come from
// the one field each changes. Legends become test names, for which GoogleTest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCertificates,
    ::testing::Values(CertificateCase{.legend = "expired",
                                      .names = "IP:127.0.0.1",
                                      .days = -1,
                                      .trusted = true,
                                      .result = "result=-3",
                                      .reason = "the website's certificate has expired"},
                      CertificateCase{.legend = "for_another_host",
                                      .names = "DNS:elsewhere.example",
                                      .days = 2,
                                      .trusted = true,
                                      .result = "result=-3",
                                      .reason = "the website's certificate is for another host"},
                      CertificateCase{
                          .legend = "unknown_authority",
                          .names = "IP:127.0.0.1",
                          .days = 2,
                          .trusted = false,
                          .result = "result=-3",
                          .reason = "the website's certificate comes from an unknown authority"},
                      CertificateCase{.legend = "trusted_and_right",
                                      .names = "IP:127.0.0.1",
                                      .days = 2,
                                      .trusted = true,
                                      .result = "result=0",
                                      .reason = ""}),
    [](const auto& row) { return std::string(row.param.legend); });

}  // namespace
}  // namespace ks::test
