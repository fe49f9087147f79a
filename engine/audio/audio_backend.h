#pragma once
// Where sound goes. Audio sources decide what plays and for how long (on the
// engine clock); a backend only renders voices. Each Runtime has one backend
// (Audio::SetBackend): silent in headless runs, SDL in windowed ones, unless
// the app or a test chooses another.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

struct AudioPlay {
    uint64_t voice = 0;  // never 0; unique within the process
    std::shared_ptr<const AudioClip> clip;
    float volume = 1;  // final gain 0..1: source, one-shot scale, mute, mixer and listener
    bool loop = false;
    bool oneShot = false;
    std::string source;  // name of the source's object
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;
    virtual void Play(const AudioPlay& play) = 0;
    // Unknown or finished voices are ignored by all of these.
    virtual void Stop(uint64_t voice) = 0;
    virtual void SetVolume(uint64_t voice, float volume) = 0;
    virtual void SetPaused(uint64_t voice, bool paused) = 0;
    virtual void SetLoop(uint64_t voice, bool loop) = 0;
};

class SilentAudioBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "silent"; }
    void Play(const AudioPlay&) override {}
    void Stop(uint64_t) override {}
    void SetVolume(uint64_t, float) override {}
    void SetPaused(uint64_t, bool) override {}
    void SetLoop(uint64_t, bool) override {}
};

struct AudioRecord {
    enum class Kind { Play, OneShot, Stop, Pause, Resume, Volume, Loop };
    Kind kind;
    uint64_t voice;
    std::string clip;
    float volume;  // the voice's gain after this record
    bool loop;
    std::string source;
};

// Records every call, for tests to assert what was played.
class RecordingAudioBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "recording"; }
    void Play(const AudioPlay& play) override;
    void Stop(uint64_t voice) override;
    void SetVolume(uint64_t voice, float volume) override;
    void SetPaused(uint64_t voice, bool paused) override;
    void SetLoop(uint64_t voice, bool loop) override;

    const std::vector<AudioRecord>& records() const { return records_; }
    // Clip names of every Play and OneShot, in order.
    std::vector<std::string> Played() const;
    std::vector<AudioRecord> Of(AudioRecord::Kind kind) const;
    void Clear() { records_.clear(); }

private:
    void Add(AudioRecord::Kind kind, uint64_t voice);
    std::vector<AudioRecord> records_;
    std::unordered_map<uint64_t, AudioRecord> voices_;  // last known state of each voice
};

// Plays through the default SDL audio device. When SDL audio cannot start or
// no device opens, logs one warning saying why and returns a silent backend.
std::unique_ptr<AudioBackend> CreateSdlAudioBackend();

}  // namespace engine
