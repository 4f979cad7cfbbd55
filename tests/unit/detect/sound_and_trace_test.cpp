/*
 * Checks the two records a drive leaves: the sounds handed to the installed player, with their
 * ticks, and the events written as JSON lines. The sound test works through the process-wide
 * current clock and sound player. Both point to local objects, so each is reset to null before its
 * object goes away.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "detect/drive_events.h"
#include "platform/clock.h"
#include "platform/sound.h"

namespace ks {
namespace {

TEST(PlaySoundFile, RecordsNamesWithTicksAndSkipsEmptyNames) {
    FakeClock clock(1000);
    SetCurrentClock(&clock);
    auto log = std::filesystem::temp_directory_path() /
               ("ks-sound-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log);
    {
        // The inner block destroys the player before the log is read back, so the check does not
        // depend on when the player flushes.
        RecordingSoundPlayer player(log.string());
        ASSERT_TRUE(player.LogOpen());
        SetCurrentSoundPlayer(&player);
        PlaySoundFile(u"\\Sounds\\first.wav");
        PlaySoundFile(u"");
        clock.Advance(250);
        PlaySoundFile(u"\\Sounds\\M\u00fchle.wav");
        SetCurrentSoundPlayer(nullptr);
        ASSERT_EQ(player.Entries().size(), 2u);
        EXPECT_EQ(player.Entries()[0].tick, 1000u);
        EXPECT_EQ(player.Entries()[1].tick, 1250u);
        EXPECT_EQ(player.Entries()[1].name, u"\\Sounds\\M\u00fchle.wav");
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The log is UTF-8: the UTF-16 u-umlaut becomes the two bytes c3 bc. The empty name leaves no
    // line.
    EXPECT_EQ(text.str(), "1000\t\\Sounds\\first.wav\n1250\t\\Sounds\\M\xc3\xbchle.wav\n");
    std::filesystem::remove(log);
    SetCurrentClock(nullptr);
    // Without a player installed nothing happens and nothing breaks.
    PlaySoundFile(u"x.wav");
}

TEST(JsonLinesTrace, FormatsEveryEventKind) {
    std::vector<std::string> lines;
    // 5000 is the start tick, which is subtracted from each event's tick: 5100 is written as 100.
    JsonLinesTrace trace([&](const std::string& line) { lines.push_back(line); }, 5000);
    trace.Sound(5100, u"\\My Documents\\a \"b\".wav");
    trace.Show(6000, WarningWindow::kProgress);
    trace.Hide(7000, WarningWindow::kInfo);
    trace.Section(8000, 4);
    // Distances are rounded to one decimal, 599.96 to 600.0, and a missing percentage leaves its
    // field out.
    trace.Nearest(9000, Poi{-12345, 5212345, 0, 1}, 599.96, std::nullopt);
    // A latitude of -1 unit must keep its sign although its whole degrees are 0, and must not turn
    // into exponent notation.
    trace.Nearest(9500, Poi{500000, -1, 0, 1}, 12.0, 37);
    std::vector<std::string> expected = {
        R"({"t":100,"event":"sound","file":"\\My Documents\\a \"b\".wav"})",
        R"({"t":1000,"event":"show","window":"progress"})",
        R"({"t":2000,"event":"hide","window":"info"})",
        R"({"t":3000,"event":"section","state":4})",
        R"({"t":4000,"event":"nearest","lon":-0.12345,"lat":52.12345,"distance":600.0})",
        R"({"t":4500,"event":"nearest","lon":5.00000,"lat":-0.00001,"distance":12.0,"percent":37})",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace ks
