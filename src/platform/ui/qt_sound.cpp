/*
 * Plays a device sound by resolving its path to a host file, fetching a cached effect for that
 * file and stopping a different one started earlier. The cache owns the effects; playing_ only
 * points into it.
 */
#include "platform/ui/qt_sound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>
#include <optional>
#include <string>

#include "platform/device_fs.h"

namespace ks {
namespace {

// More distinct files than any catalogue uses; beyond it the least useful are dropped.
constexpr std::size_t kMaxKeptEffects = 64;

}  // namespace

QtSoundPlayer::QtSoundPlayer(SoundPlayer* also) : also_(also) {}

QtSoundPlayer::~QtSoundPlayer() {
    if (playing_ != nullptr) {
        playing_->stop();
    }
}

QSoundEffect* QtSoundPlayer::EffectFor(const QString& hostFile) {
    auto it = effects_.find(hostFile);
    if (it != effects_.end()) {
        return it->second.get();
    }
    // At 64 entries one is dropped to make room: the first in path order that is not playing_,
    // since erasing that one would leave the pointer dangling.
    if (effects_.size() >= kMaxKeptEffects) {
        for (auto drop = effects_.begin(); drop != effects_.end(); ++drop) {
            if (drop->second.get() != playing_) {
                effects_.erase(drop);
                break;
            }
        }
    }
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(hostFile));
    return effects_.emplace(hostFile, std::move(effect)).first->second.get();
}

void QtSoundPlayer::Play(std::u16string_view fileName) {
    if (fileName.empty()) {
        return;
    }
    // Told before the file is looked up, so it also hears of sounds that turn out to be missing.
    if (also_ != nullptr) {
        also_->Play(fileName);
    }
    // Cleared first, so each silent exit below leaves it empty; those exits also leave an earlier
    // sound running.
    lastStarted_.clear();
    const std::optional<std::string> host = Fs().HostPath(fileName);
    if (!host) {
        return;
    }
    const QString hostFile = QString::fromStdString(*host);
    if (!QFileInfo(hostFile).isFile()) {
        return;
    }
    QSoundEffect* effect = EffectFor(hostFile);
    if (effect->status() == QSoundEffect::Error) {
        return;
    }
    if (playing_ != nullptr && playing_ != effect) {
        playing_->stop();
    }
    // Played once loaded when it is still loading.
    effect->play();
    playing_ = effect;
    lastStarted_ = hostFile;
}

}  // namespace ks
