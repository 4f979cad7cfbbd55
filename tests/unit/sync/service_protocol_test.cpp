/*
 * Checks how a service reply is split into fields, turned into a code and a message, and saved to
 * disk when it is no service reply. The tests script a reply for the path "q", open a session,
 * call ServiceRequest and look at the code, the saved page or the fields still unread. The reading
 * position outlives the call: ReadNumberField, ReadTextField and NextReplyField go on where
 * ServiceRequest stopped, so their order in a test matters. The error names are tested both
 * through cases built from their own table and against literal numbers, because the built cases
 * would accept a wrong number in the table.
 */
#include "sync/service_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "data/language_module.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync_test_fixture.h"

namespace ks {
namespace {

using test::Ok;

class ServiceProtocolTest : public test::SyncTest {
  protected:
    // May be called more than once in a test: Serve replaces the script, and Open has to succeed
    // even when a session is already open. The open check is an EXPECT because gtest's ASSERT
    // macros return without a value and cannot be used in a function returning int.
    int Request(std::string body) {
        Serve({{"q", Ok(std::move(body))}});
        EXPECT_TRUE(Open());
        return ServiceRequest(0, u"q");
    }
    std::string SavedPage() {
        return root.Get(u"\\My Documents\\Kerbsentry Files\\Error info.htm");
    }
};

// The legend becomes part of the gtest name, so it must be unique and hold only letters, digits
// and underscores.
struct ReplyCase {
    const char* legend;
    std::string reply;
    int code;
    int text;  // the message's string number
};

class ReplyCodes : public ServiceProtocolTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCodes, GiveTheirCodeAndMessage) {
    EXPECT_EQ(Request(GetParam().reply), GetParam().code);
    // The message is looked up by the code alone, so names that share a code must share a text
    // too: NoFile and NoLocations are both -21 and both give 180.
    EXPECT_EQ(ServiceMessageText(GetParam().code), GetParam().text);
    EXPECT_EQ(SavedPage(), "");  // only a page that is no service reply is kept
}

std::vector<ReplyCase> ReplyCases() {
    // These rows cover what the name table cannot: status words in lower case, a reply without its
    // closing carriage return, and an error name that is unknown or absent, both of which give -2.
    std::vector<ReplyCase> cases = {
        {"success", "SUCCESS\r", 0, 181},
        {"lower_case_success", "success", 0, 181},
        {"unknown_error_name", "ERROR\rNoSuchThing", -2, 181},
        {"lower_case_error_name", "error\rnologin\r", -7, 193},
        {"empty_error_name", "ERROR", -2, 181},
    };
    for (std::size_t i = 0; i < kServiceErrorNameCount; ++i) {
        const ServiceErrorName& e = kServiceErrorNames[i];
        cases.push_back({e.name, std::string("ERROR\r") + e.name + "\r", e.code, e.text});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyCodes, ::testing::ValuesIn(ReplyCases()),
                         [](const auto& row) { return std::string(row.param.legend); });

TEST_F(ServiceProtocolTest, ErrorNamesCarryTheCodesOfTheirTable) {
    struct Expected {
        const char* name;
        int code;
        int text;
    };
    const Expected expected[] = {
        {"OffLine", -5, 190},         {"WrongVersion", -6, 192},      {"NoLogin", -7, 193},
        {"WrongLogin", -8, 171},      {"NoDatabase", -9, 181},        {"NoEMailAddress", -10, 174},
        {"NoSecurityCode", -11, 186}, {"WrongCredentials", -12, 175}, {"NoAccount", -13, 176},
        {"WrongAccount", -14, 177},   {"NoCountry", -15, 178},        {"WrongCountry", -16, 179},
        {"NoType", -17, 178},         {"WrongType", -18, 179},        {"NoLongitude", -19, 178},
        {"NoLatitude", -20, 178},     {"NoFile", -21, 180},           {"NoLocations", -21, 180},
    };
    // Has to be an ASSERT, since the loop indexes both arrays with one counter. A name added to
    // the table needs a row here at the same position.
    ASSERT_EQ(kServiceErrorNameCount, std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(kServiceErrorNames[i].name, expected[i].name);
        EXPECT_EQ(kServiceErrorNames[i].code, expected[i].code) << expected[i].name;
        EXPECT_EQ(kServiceErrorNames[i].text, expected[i].text) << expected[i].name;
    }
    // No name in the table leads to -3, -4 or -22, so their texts are checked directly. The
    // unlisted -99 gets 181, the text that unknown error names get too.
    EXPECT_EQ(ServiceMessageText(-3), 172);
    EXPECT_EQ(ServiceMessageText(-4), 173);
    EXPECT_EQ(ServiceMessageText(-22), 189);
    EXPECT_EQ(ServiceMessageText(-99), 181);
}

TEST_F(ServiceProtocolTest, PageThatIsNoServiceReplyIsSavedWhole) {
    const std::string page = "<html>\r\n<body>Proxy error</body></html>";
    EXPECT_EQ(Request(page), kServiceUnexpectedReply);
    // "<html>" fills indexes 0 to 5, which puts the carriage return at 6. Splitting writes a zero
    // there, so the page has to be saved by its length; stopping at the first zero would keep six
    // characters.
    std::string expected = page;
    expected[6] = '\0';  // the carriage return after the first field was cut
    EXPECT_EQ(SavedPage(), expected);
}

TEST_F(ServiceProtocolTest, SavedPageNeverHoldsTheSecurityCodeSent) {
    ASSERT_TRUE(Open());
    // The code is registered both as typed and percent-encoded, because a page may echo either
    // form. The mask keeps the length: s3cr%2Bt becomes eight asterisks and s3cr+t six.
    AddSecretToMask("s3cr+t");
    AddSecretToMask("s3cr%2Bt");
    Serve({{"q", Ok("<html>you sent SecurityCode=s3cr%2Bt (s3cr+t)</html>")}});
    EXPECT_EQ(ServiceRequest(0, u"q"), kServiceUnexpectedReply);
    EXPECT_EQ(SavedPage(), "<html>you sent SecurityCode=******** (******)</html>");
}

TEST_F(ServiceProtocolTest, EmptyReplyGivesNoResponse) {
    EXPECT_EQ(Request(""), kServiceEmptyReply);
    // Request left the session open. With it closed, the same call must report the missing
    // connection and not the empty reply that is still scripted.
    CloseInternetSession();
    EXPECT_EQ(ServiceRequest(0, u"q"), kServiceNoConnection);
}

TEST_F(ServiceProtocolTest, InfoRepliesSetTheInfoTextAndShowIt) {
    // Only a carriage return ends a field, so the line feed stays inside the information text and
    // reaches the message box.
    EXPECT_EQ(Request("SUCCESS_WITH_INFO\rNew version\nsoon\r"), kServiceOkWithInfo);
    EXPECT_EQ(std::u16string(InfoText()), u"New version\nsoon");
    boxes.Expect(2);
    ShowServiceMessage(kServiceOkWithInfo, 0, u"Synchronization");
    // An information status without a text must clear the one left by the previous reply. The box
    // then falls back on string 181 and does not show "New version" again.
    EXPECT_EQ(Request("ERROR_WITH_INFO"), kServiceErrorWithInfo);
    EXPECT_EQ(std::u16string(InfoText()), u"");
    ShowServiceMessage(kServiceErrorWithInfo, 0, u"Error");
    auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"New version\nsoon");
    EXPECT_EQ(shown[0].flags & kMbIconMask, kMbIconInformation);
    EXPECT_EQ(shown[1].text, std::u16string(LoadText(181)));
    EXPECT_EQ(shown[1].flags & kMbIconMask, kMbIconError);
    EXPECT_EQ(shown[1].caption, u"Error");
}

TEST_F(ServiceProtocolTest, FieldsEndOnlyAtCarriageReturns) {
    ASSERT_EQ(Request("SUCCESS\r12\r\n-7x\rabc"), 0);
    EXPECT_EQ(ReadNumberField(), 12);
    EXPECT_EQ(ReadNumberField(), -7);  // "\n-7x": white space skipped, stops at the x
    // Room for two characters and the terminator. The "c" that does not fit is dropped with its
    // field, so the next read finds the end of the reply and gives an empty string, and a number
    // read there gives 0.
    char16_t text[3];
    EXPECT_EQ(std::u16string(ReadTextField(text)), u"ab");  // cut to its field
    EXPECT_STREQ(NextReplyField(), "");
    EXPECT_EQ(ReadNumberField(), 0);
}

TEST_F(ServiceProtocolTest, TypedValuesArePercentEncoded) {
    // Letters, hyphen, dot, underscore and tilde pass unchanged. A space becomes %20 and a typed
    // plus %2B, so the two cannot be confused on the other side.
    EXPECT_EQ(PercentEncode(u"a&b+c=d e@f.g~h_i-j"), u"a%26b%2Bc%3Dd%20e%40f.g~h_i-j");
    EXPECT_EQ(PercentEncode(u"\u00e9"), u"%E9");  // the device's code page
}

}  // namespace
}  // namespace ks
