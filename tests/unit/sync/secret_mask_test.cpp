/*
 * Checks that a secret vanishes from text the program keeps, in whichever encoding a server echoes
 * it. The table-driven cases call MaskSecret on a string and compare the whole result, so text
 * around the secret must survive too. The file test takes the full path instead: the secret is
 * registered, a request gets a page that is no valid reply, and the saved error page is read back
 * for its content and permissions.
 */
#include "sync/secret_mask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "sync/service_protocol.h"
#include "sync_test_fixture.h"

namespace ks {
namespace {

using test::Ok;

// A code with a blank, an ampersand, a colon and a plus: every byte that has other forms.
constexpr char kSecret[] = "a b&c:+";

struct MaskCase {
    const char* legend;
    std::string page;
    std::string kept;  // the page as saved
};

class MaskedForms : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskedForms, LeaveNoFormOfTheSecretReadable) {
    std::string page = GetParam().page;
    MaskSecret(page, kSecret);
    EXPECT_EQ(page, GetParam().kept);
}

// Each byte of the form found becomes one asterisk, so the length of the page stays the same. For
// html_numeric that is 1+5+1+6+1+6+6 = 26; with a plus for the blank, the URL form gives 13
// instead of 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskedForms,
    ::testing::ValuesIn(std::vector<MaskCase>{
        {.legend = "as_typed", .page = "<p>a b&c:+</p>", .kept = "<p>*******</p>"},
        {.legend = "as_sent",
         .page = "SecurityCode=a%20b%26c%3A%2B&Version=1",
         .kept = "SecurityCode=***************&Version=1"},
        {.legend = "lower_case_hex", .page = "=a%20b%26c%3a%2b&", .kept = "=***************&"},
        {.legend = "plus_for_the_blank", .page = "=a+b%26c%3A%2B&", .kept = "=*************&"},
        {.legend = "html_named", .page = "<b>a b&amp;c:+</b>", .kept = "<b>***********</b>"},
        {.legend = "html_numeric",
         .page = "a&#32;b&#x26;c&#058;&#X2b;",
         .kept = std::string(26, '*')},
        {.legend = "mixed_forms", .page = "[a+b&amp;c%3a+]", .kept = "[*************]"},
        {.legend = "twice", .page = "a b&c:+ a%20b%26c%3A%2B", .kept = "******* ***************"},
        {.legend = "only_a_part_stays", .page = "a b&c:- a b&amp;", .kept = "a b&c:- a b&amp;"},
    }),
    [](const auto& row) { return std::string(row.param.legend); });

class ErrorInfoFile : public test::SyncTest {};

// The page is kept for the user alone, also where an earlier one was readable by all.
TEST_F(ErrorInfoFile, IsReadableByItsOwnerOnly) {
    root.Put(u"\\My Documents\\Kerbsentry Files\\Error info.htm", "old");
    const std::string host = root.HostRoot() + "/My Documents/Kerbsentry Files/Error info.htm";
    // Set explicitly, so that the wide mode of the old file does not depend on the umask of the
    // test run.
    ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
    Serve({{"q", Ok("<html>You sent SecurityCode=a+b%26c%3a%2B</html>")}});
    ASSERT_TRUE(Open());
    // Registered before the request, since the page is written while the request is handled.
    AddSecretToMask(kSecret);
    EXPECT_EQ(ServiceRequest(0, u"q"), kServiceUnexpectedReply);
    EXPECT_EQ(root.Get(u"\\My Documents\\Kerbsentry Files\\Error info.htm"),
              "<html>You sent SecurityCode=*************</html>");
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ks
