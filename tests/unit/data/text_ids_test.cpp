// The string numbers have one home: every number in data/text_ids.h has one name and a row in
// the English table, every row has a name there, and no other file keeps a name of its own
// for a string number.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "data/string_table.h"
#include "support/test_files.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir(KERBSENTRY_SOURCE_DIR);
const fs::path kTextIdsHeader = kSourceDir / "src" / "data" / "text_ids.h";

// Each constant "k<name> = <number>;" of a file whose name matches, with its number.
std::multimap<int, std::string> Constants(const std::string& text, const std::regex& line) {
    std::multimap<int, std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it) {
        found.emplace(std::stoi((*it)[2].str()), (*it)[1].str());
    }
    return found;
}

const std::regex kHeaderLine(R"(inline constexpr int (kText\w+) = (\d+);)");
// Any int constant named as a text, a caption or a title, wherever it is declared.
const std::regex kTextLikeLine(
    R"(constexpr int (k(?:Text|Caption|ShortText|Title)\w*|k\w*(?:Text|Caption|Title)) = (\d+);)");

TEST(TextIds, EachStringNumberHasOneNameAndARow) {
    const std::multimap<int, std::string> names =
        Constants(test::FileBytes(kTextIdsHeader), kHeaderLine);
    ASSERT_FALSE(names.empty()) << kTextIdsHeader;
    std::set<std::string> seenNames;
    for (const auto& [id, name] : names) {
        EXPECT_EQ(names.count(id), 1u)
            << id << " has more than one name, " << name << " among them";
        EXPECT_TRUE(seenNames.insert(name).second) << name << " names two numbers";
        EXPECT_NE(EnglishText(id), nullptr) << name << " = " << id << " has no row in the table";
    }
    for (const StringTableEntry& entry : EnglishStringTable()) {
        EXPECT_EQ(names.count(entry.id), 1u) << "string " << entry.id << " has no name";
    }
}

TEST(TextIds, NoOtherFileNamesAStringNumber) {
    int files = 0;
    for (const char* top : {"src", "tools"}) {
        for (const auto& item : fs::recursive_directory_iterator(kSourceDir / top)) {
            const fs::path& path = item.path();
            if (!item.is_regular_file() || path == kTextIdsHeader ||
                (path.extension() != ".h" && path.extension() != ".cpp")) {
                continue;
            }
            ++files;
            for (const auto& [id, name] : Constants(test::FileBytes(path), kTextLikeLine)) {
                EXPECT_EQ(EnglishText(id), nullptr)
                    << path.lexically_relative(kSourceDir).string() << ": " << name << " = " << id
                    << " is a string number: use its name from data/text_ids.h";
            }
        }
    }
    EXPECT_GT(files, 0) << kSourceDir;
}

}  // namespace
}  // namespace ks
