/*
 * Sends each sound name to one process-wide player. PlaySoundFile drops empty names and passes the
 * rest to the player in g_player, or to a silent one built on first use. Since g_player does not
 * own its target, a player has to be uninstalled before it is destroyed.
 */
#include "platform/sound.h"

#include "platform/clock.h"
#include "platform/text.h"

namespace ks {

namespace {
SilentSoundPlayer& Silent() {
    static SilentSoundPlayer silent;
    return silent;
}
SoundPlayer* g_player = nullptr;
}  // namespace

RecordingSoundPlayer::RecordingSoundPlayer(const std::string& logPath) {
    if (logPath.empty()) {
        return;
    }
    wantedLog_ = true;
    // Append mode keeps earlier lines. If opening fails, log_ stays null and Play records in
    // memory only.
    log_ = std::fopen(logPath.c_str(), "a");
}

RecordingSoundPlayer::~RecordingSoundPlayer() {
    if (log_ != nullptr) {
        std::fclose(log_);
    }
}

void RecordingSoundPlayer::Play(std::u16string_view fileName) {
    std::uint32_t tick = GetTickCount();
    entries_.push_back(Entry{tick, std::u16string(fileName)});
    if (log_ != nullptr) {
        std::fprintf(log_, "%u\t%s\n", static_cast<unsigned>(tick), Utf16ToUtf8(fileName).c_str());
        // Another process may be watching the log while we run.
        std::fflush(log_);
    }
}

SoundPlayer& CurrentSoundPlayer() {
    return g_player != nullptr ? *g_player : Silent();
}

void SetCurrentSoundPlayer(SoundPlayer* player) {
    g_player = player;
}

void PlaySoundFile(std::u16string_view fileName) {
    if (fileName.empty()) {
        return;
    }
    CurrentSoundPlayer().Play(fileName);
}

}  // namespace ks
