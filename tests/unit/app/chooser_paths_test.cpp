// The chooser's walk over device paths: rooted, no trailing backslash, never above the root.
#include <gtest/gtest.h>

#include "tgetfile/device_paths.h"

namespace tgetfile {
namespace {

// ParentFolder gets the path as given, not the normal form, so it has to clean the path itself:
// "\My Documents\" has the parent "\", not "\My Documents". The root is its own parent, which is
// what stops the walk upwards.
TEST(ChooserPaths, FoldersStayBelowTheRoot) {
    struct Case {
        const char* legend;
        QString given, normal, parent;
    };
    const Case cases[] = {
        {"the root", "\\", "\\", "\\"},
        {"empty is the root", "", "\\", "\\"},
        {"a host path is not a device folder", "/etc", "\\", "\\"},
        {"trailing backslash dropped", "\\My Documents\\", "\\My Documents", "\\"},
        {"two levels", "\\Storage Card\\Sounds", "\\Storage Card\\Sounds", "\\Storage Card"},
        {"no way up with ..", "\\..\\..\\etc", "\\etc", "\\"},
        {"doubled backslashes and dots", "\\\\A\\.\\B\\\\", "\\A\\B", "\\A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(NormalDeviceFolder(c.given), c.normal);
        EXPECT_EQ(ParentFolder(c.given), c.parent);
    }
    EXPECT_EQ(JoinDevicePath("\\", "beep.wav"), "\\beep.wav");
    // A folder that already ends in a backslash must not get a second one.
    EXPECT_EQ(JoinDevicePath("\\Sounds\\", "beep.wav"), "\\Sounds\\beep.wav");
}

TEST(ChooserPaths, FilterPatternsIgnoreCase) {
    EXPECT_TRUE(MatchesFilter("Beep.WAV", "*.wav"));
    // A semicolon separates patterns, and one match is enough.
    EXPECT_TRUE(MatchesFilter("a.mp3", "*.wav;*.mp3"));
    EXPECT_FALSE(MatchesFilter("notes.txt", "*.wav"));
    // The pattern has to reach the end of the name; ".wav" in the middle does not count.
    EXPECT_FALSE(MatchesFilter("x.wav.txt", "*.wav"));
    EXPECT_TRUE(MatchesFilter("notes.txt", "*.*"));
    // An empty filter hides nothing.
    EXPECT_TRUE(MatchesFilter("notes.txt", ""));
}

}  // namespace
}  // namespace tgetfile
