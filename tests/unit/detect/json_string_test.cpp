// Texts from files and the navigator reach the JSON lines: whatever they hold, each line must
// read back as the text that went in.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "detect/drive_events.h"
#include "platform/text.h"

namespace ks {
namespace {

struct Case {
    const char* legend;
    std::u16string text;
};

TEST(JsonString, ReadsBackAsTheTextThatWentIn) {
    const Case cases[] = {
        {"quotes and backslashes of a device path", u"\\Sounds\\\"a\".wav"},
        {"line ends and tabs", u"a\nb\r\tc"},
        {"control characters", std::u16string(u"x\u0001\u001f\u0008\u000cy")},
        {"text beyond ASCII", u"M\u00fchle \u20ac \U0001F697"},
        {"an embedded zero", std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::string json = JsonString(c.text);
        const auto parsed = nlohmann::json::parse(json, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << json;
        EXPECT_EQ(parsed.get<std::string>(), Utf16ToUtf8(c.text));
    }
}

TEST(JsonString, BytesThatAreNoUtf8StillGiveValidJson) {
    const std::string json = JsonString(std::string_view("Caf\xe9 \xff"));
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    EXPECT_EQ(parsed.get<std::string>().substr(0, 3), "Caf");
}

}  // namespace
}  // namespace ks
