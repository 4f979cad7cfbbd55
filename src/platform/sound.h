#pragma once
// Sound files played asynchronously by name. The player behind PlaySoundFile is exchangeable:
// the application installs the Qt Multimedia one, tests and tools a recording one.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Starts playing the file and returns at once; a file that cannot be played is silent.
    virtual void Play(std::u16string_view fileName) = 0;
};

// Plays nothing: the default until a backend is installed.
class SilentSoundPlayer final : public SoundPlayer {
  public:
    void Play(std::u16string_view) override {}
};

// Remembers every name with the tick count it was asked at, and optionally appends one line
// per sound to a host file: "<tick>\t<name in UTF-8>\n" (the form of --sound-log FILE).
class RecordingSoundPlayer final : public SoundPlayer {
  public:
    struct Entry {
        std::uint32_t tick;
        std::u16string name;
    };
    RecordingSoundPlayer() = default;
    // Appends to logPath (created when missing); an empty path keeps the names in memory only.
    explicit RecordingSoundPlayer(const std::string& logPath);
    ~RecordingSoundPlayer() override;
    RecordingSoundPlayer(const RecordingSoundPlayer&) = delete;
    RecordingSoundPlayer& operator=(const RecordingSoundPlayer&) = delete;

    void Play(std::u16string_view fileName) override;
    const std::vector<Entry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }
    // False when a log file was asked for and could not be opened.
    bool LogOpen() const { return log_ != nullptr || !wantedLog_; }

  private:
    std::vector<Entry> entries_;
    std::FILE* log_ = nullptr;
    bool wantedLog_ = false;
};

// The player that PlaySoundFile uses; a silent one unless another is installed.
SoundPlayer& CurrentSoundPlayer();
// Installs player (not owned); nullptr restores the silent one.
void SetCurrentSoundPlayer(SoundPlayer* player);

// Plays the named sound file asynchronously; nothing for an empty name.
void PlaySoundFile(std::u16string_view fileName);

}  // namespace ks
