/*
 * Turns backend calls into a list of records, in call order, and keeps the last known state of
 * each live voice beside it. Play creates that state, the setters update it and Stop removes it,
 * so a record made by Add can carry the clip, gain and source that the call itself does not pass.
 */
#include "engine/audio/audio_backend.h"

namespace engine {

void RecordingAudioBackend::Play(const AudioPlay& play) {
    AudioRecord r{play.oneShot ? AudioRecord::Kind::OneShot : AudioRecord::Kind::Play,
                  play.voice,
                  play.clip ? play.clip->name() : std::string(),
                  play.volume,
                  play.loop,
                  play.source};
    // Stored before the move below empties r. A clip that is null is recorded with an empty name.
    voices_[play.voice] = r;
    records_.push_back(std::move(r));
}

void RecordingAudioBackend::Add(AudioRecord::Kind kind, uint64_t voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;  // unknown voices are ignored, as by a real device
    AudioRecord r = it->second;
    r.kind = kind;
    records_.push_back(r);
}

void RecordingAudioBackend::Stop(uint64_t voice) {
    // Recorded before the erase, since Add finds nothing for a voice that is gone.
    Add(AudioRecord::Kind::Stop, voice);
    voices_.erase(voice);
}

void RecordingAudioBackend::SetVolume(uint64_t voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || it->second.volume == volume) return;
    // Changed before Add copies the state, so the record shows the new gain. Play at 1, SetVolume
    // 0.5 twice and Stop give Play (1), Volume (0.5) and Stop (0.5).
    it->second.volume = volume;
    Add(AudioRecord::Kind::Volume, voice);
}

void RecordingAudioBackend::SetPaused(uint64_t voice, bool paused) {
    Add(paused ? AudioRecord::Kind::Pause : AudioRecord::Kind::Resume, voice);
}

void RecordingAudioBackend::SetLoop(uint64_t voice, bool loop) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || it->second.loop == loop) return;
    it->second.loop = loop;
    Add(AudioRecord::Kind::Loop, voice);
}

std::vector<std::string> RecordingAudioBackend::Played() const {
    std::vector<std::string> out;
    for (const auto& r : records_)
        if (r.kind == AudioRecord::Kind::Play || r.kind == AudioRecord::Kind::OneShot) out.push_back(r.clip);
    return out;
}

std::vector<AudioRecord> RecordingAudioBackend::Of(AudioRecord::Kind kind) const {
    std::vector<AudioRecord> out;
    for (const auto& r : records_)
        if (r.kind == kind) out.push_back(r);
    return out;
}

}  // namespace engine
