#pragma once
// PlaySoundFile on Qt Multimedia. One sound at a time, as on the device: a new sound stops the
// one playing. Each file is loaded once and kept, so a warning repeated on the road starts at
// once. Without an audio device QSoundEffect reports playing and never finishes, so nothing
// here waits for it to end.

#include <QString>
#include <map>
#include <memory>

#include "platform/sound.h"

class QSoundEffect;

namespace ks {

class QtSoundPlayer final : public SoundPlayer {
  public:
    // also: told of every sound as well (the --sound-log recorder), or none.
    explicit QtSoundPlayer(SoundPlayer* also = nullptr);
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer&) = delete;
    QtSoundPlayer& operator=(const QtSoundPlayer&) = delete;

    // fileName is a device path; a file that is missing or cannot be played is silent.
    void Play(std::u16string_view fileName) override;

    // The host file of the sound last started, empty when the last one was silent (tests).
    const QString& LastStarted() const { return lastStarted_; }

  private:
    QSoundEffect* EffectFor(const QString& hostFile);

    SoundPlayer* also_;
    std::map<QString, std::unique_ptr<QSoundEffect>> effects_;
    QSoundEffect* playing_ = nullptr;
    QString lastStarted_;
};

}  // namespace ks
