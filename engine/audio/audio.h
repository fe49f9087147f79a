#pragma once
// Audio sources, the mixer and the listener volume.
//
// What plays, and for how long, is decided here on the engine's unscaled
// clock, so a test stepping a manual clock sees a one-second clip stop
// playing after one second; the runtime's backend only renders the voices.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/object.h"

namespace engine {

// A mixer with named exposed volume parameters in decibels. Every parameter
// scales all that the mixer outputs; -80 dB (the floor) is silence.
class AudioMixer {
public:
    static constexpr float kMinDb = -80;
    static constexpr float kMaxDb = 20;

    explicit AudioMixer(std::string name = "AudioMixer") : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Adds a parameter (or resets an existing one) at `defaultDb`.
    void ExposeVolume(std::string parameter, float defaultDb = 0);
    // Clamped to -80..20 dB. False, with a warning, for a name that is not
    // exposed or a value that is not a number.
    bool SetFloat(std::string_view parameter, float dB);
    bool GetFloat(std::string_view parameter, float& dB) const;
    // Back to the parameter's default.
    bool ClearFloat(std::string_view parameter);

    // The product of every parameter as a linear gain.
    float gain() const;
    // 10^(dB/20); 0 at or below -80 dB.
    static float DbToLinear(float dB);

private:
    struct Parameter {
        std::string name;
        float value;
        float defaultValue;
    };
    Parameter* Find(std::string_view parameter);
    std::string name_;
    std::vector<Parameter> parameters_;
};

// The listener's master volume, 0..1, over every source of the runtime.
struct AudioListener {
    static float volume();
    static void SetVolume(float volume);
};

class AudioSource : public Component {
public:
    AudioSource() = default;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops what the source is playing (not its one-shots).
    void SetClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to 0..1
    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    bool mute() const { return mute_; }
    void SetMute(bool mute);
    const std::shared_ptr<AudioMixer>& outputAudioMixer() const { return mixer_; }
    void SetOutputAudioMixer(std::shared_ptr<AudioMixer> mixer);

    // Plays the clip from its start, restarting it when it is already playing.
    void Play();
    // Stops the clip and every one-shot of this source.
    void Stop();
    void Pause();
    void UnPause();
    // Plays `clip` once at volume × volumeScale beside whatever else plays.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);

    // The clip (or a one-shot) is sounding: false once a non-looping clip's
    // length has passed, after Stop, while paused, and once disabled.
    bool isPlaying() const;
    // Seconds into the clip.
    double time() const;

    void OnDisable() override;
    void OnDestroy() override;

    // Gain of the voices: volume, mute, mixer and listener. Used by the
    // audio system when a mixer or the listener changes.
    void RefreshVolume();

private:
    struct Voice {
        uint64_t id = 0;
        std::shared_ptr<AudioClip> clip;
        float scale = 1;
        double startedAt = 0;  // unscaled time, moved on by pauses
    };
    bool CanPlay(const char* what);
    double Now() const;
    bool Sounding(const Voice& v, bool loop) const;
    float Gain(float scale) const;
    void Forget();  // drops voices whose clip has ended
    void StopVoice(Voice& v);
    uint64_t StartVoice(Voice& v, bool loop, bool oneShot);

    std::shared_ptr<AudioClip> clip_;
    std::shared_ptr<AudioMixer> mixer_;
    float volume_ = 1;
    bool loop_ = false;
    bool mute_ = false;
    bool paused_ = false;
    double pausedAt_ = 0;
    Voice main_;
    std::vector<Voice> oneShots_;
};

// The runtime's backend.
struct Audio {
    // Silent in a headless runtime, SDL (or silent without a device) in a
    // windowed one, until set.
    static AudioBackend& backend();
    // Replaces the backend; what plays on the old one ends with it.
    static void SetBackend(std::unique_ptr<AudioBackend> backend);
    // Installs a recording backend and returns it (tests).
    static RecordingAudioBackend& Record();
    // SDL audio where a device opens, else silent; keeps an SDL backend already in use.
    static void UseSdl();
};

}  // namespace engine
