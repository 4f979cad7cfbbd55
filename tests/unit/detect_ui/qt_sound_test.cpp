/*
 * Checks which file the Qt player starts and which names it passes on to a second player that
 * records them. Each test gets a temporary device root holding one real WAV file, built in memory,
 * so path lookup runs against actual files.
 */
#include "platform/ui/qt_sound.h"

#include <gtest/gtest.h>

#include "qt_app.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// The smallest playable WAV: 16-bit mono PCM with a few silent samples.
std::string TinyWav() {
    // Shifting the bytes out gives little-endian order, as WAV requires, on any host.
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    };
    const std::string samples(200, '\0');
    // 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a second (8000 x 2), 2 bytes
    // per sample, 16 bits.
    std::string fmt = u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(200) + samples;
    // The RIFF size leaves out its own first 8 bytes: the body is 240 bytes and the file 248.
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

class QtSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::App();
        root_.Put(u"\\Sounds\\Camera.wav", TinyWav());
    }
    test::TempDeviceRoot root_;
    RecordingSoundPlayer recorder_;
};

TEST_F(QtSoundTest, EmptyNamePlaysNothingAndTellsNoOne) {
    QtSoundPlayer player(&recorder_);
    player.Play(u"");
    EXPECT_TRUE(recorder_.Entries().empty());
    EXPECT_TRUE(player.LastStarted().isEmpty());
}

TEST_F(QtSoundTest, ExistingFileIsStartedByItsHostPath) {
    QtSoundPlayer player(&recorder_);
    player.Play(u"\\sounds\\camera.WAV");  // found without regard to case, as on the device
    EXPECT_EQ(player.LastStarted().toStdString(), root_.Host(u"\\Sounds\\Camera.wav"));
    ASSERT_EQ(recorder_.Entries().size(), 1u);
    EXPECT_EQ(recorder_.Entries()[0].name, u"\\sounds\\camera.WAV");
}

TEST_F(QtSoundTest, MissingFileIsSilentButStillRecorded) {
    QtSoundPlayer player(&recorder_);
    player.Play(u"\\Sounds\\Camera.wav");
    player.Play(u"\\Sounds\\Gone.wav");
    // The second call must clear the path that the first one set, not leave Camera.wav standing as
    // the last started file.
    EXPECT_TRUE(player.LastStarted().isEmpty());
    EXPECT_EQ(recorder_.Entries().size(), 2u);
}

TEST_F(QtSoundTest, PlaysThroughPlaySoundFileWhenInstalled) {
    QtSoundPlayer player;
    SetCurrentSoundPlayer(&player);
    PlaySoundFile(u"\\Sounds\\Camera.wav");
    // Uninstalled before the local player is destroyed, so no later sound reaches a dead object.
    SetCurrentSoundPlayer(nullptr);
    EXPECT_FALSE(player.LastStarted().isEmpty());
}

}  // namespace
}  // namespace ks
