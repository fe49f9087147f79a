// The desktop audio backend: mixes voices into the default SDL audio device.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/core/log.h"

namespace engine {

namespace {

// Voices are shared between the thread that calls the backend and SDL's audio thread, which mixes
// them in Callback. Each access to the list outside the mixer takes the device lock, and clips are
// released after it is given up.
class SdlAudioBackend final : public AudioBackend {
public:
    SdlAudioBackend() = default;
    ~SdlAudioBackend() override {
        // Closed before the members are destroyed, because the callback reads voices_.
        if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
        if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    // False, with SDL's reason in *error, when audio cannot start.
    bool Open(std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = std::string("SDL audio is unavailable (") + SDL_GetError() + ")";
            return false;
        }
        // Set at once, so the destructor balances the init even if no device opens.
        audioInit_ = true;
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlAudioBackend::Callback;
        // The device keeps this address, so the object must not be copied or moved while it is
        // open.
        want.userdata = this;
        // Only rate and channel count may differ from the request, so the stream stays float as
        // Mix expects; spec_ receives the actual values.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device_ == 0) {
            *error = std::string("no sound device opened (") + SDL_GetError() + ")";
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);  // devices open paused
        return true;
    }

    std::string_view name() const override { return "sdl"; }

    void Play(const AudioPlay& play) override {
        // An empty clip has nothing to render, and looping one would make Mix take fmod by zero.
        if (!play.clip || play.clip->samples() <= 0) return;
        Voice v;
        v.id = play.voice;
        v.clip = play.clip;
        // A 44100 Hz clip on a 48000 Hz device advances 0.91875 clip frames per device frame.
        v.step = static_cast<double>(play.clip->frequency()) / spec_.freq;
        v.gain = play.volume;
        v.loop = play.loop;
        std::vector<Voice> finished;  // their clips are freed outside the lock
        SDL_LockAudioDevice(device_);
        for (auto& old : voices_)
            if (old.done) finished.push_back(std::move(old));
        // Moving a Voice copies its done flag, so the emptied entries still match here.
        std::erase_if(voices_, [](const Voice& o) { return o.done; });
        voices_.push_back(std::move(v));
        SDL_UnlockAudioDevice(device_);
    }

    void Stop(uint64_t voice) override {
        // Declared before the lock is taken, so it is destroyed after the unlock.
        std::shared_ptr<const AudioClip> released;  // freed outside the lock
        SDL_LockAudioDevice(device_);
        for (auto it = voices_.begin(); it != voices_.end(); ++it)
            if (it->id == voice) {
                released = std::move(it->clip);
                voices_.erase(it);
                break;
            }
        SDL_UnlockAudioDevice(device_);
    }

    void SetVolume(uint64_t voice, float volume) override {
        With(voice, [&](Voice& v) { v.gain = volume; });
    }
    void SetPaused(uint64_t voice, bool paused) override {
        With(voice, [&](Voice& v) { v.paused = paused; });
    }
    void SetLoop(uint64_t voice, bool loop) override {
        With(voice, [&](Voice& v) { v.loop = loop; });
    }

    static void Callback(void* self, Uint8* stream, int len) {
        static_cast<SdlAudioBackend*>(self)->Mix(reinterpret_cast<float*>(stream),
                                                 static_cast<size_t>(len) / sizeof(float));
    }

private:
    struct Voice {
        uint64_t id = 0;
        std::shared_ptr<const AudioClip> clip;
        double position = 0;  // in clip frames
        double step = 1;  // clip frames per device frame
        float gain = 1;
        bool loop = false;
        bool paused = false;
        bool done = false;
    };

    // Applies the change under the device lock, so the mixer never sees it halfway. An unknown id
    // matches nothing; a finished voice may still match, but Mix skips it whatever its settings.
    template <class F>
    void With(uint64_t voice, F&& change) {
        SDL_LockAudioDevice(device_);
        for (auto& v : voices_)
            if (v.id == voice) change(v);
        SDL_UnlockAudioDevice(device_);
    }

    // Runs on SDL's audio thread with the device lock held.
    void Mix(float* out, size_t count) {
        // Voices are added on top of each other, so the buffer must start from silence.
        std::fill(out, out + count, 0.0f);
        const int outChannels = std::max<int>(spec_.channels, 1);
        const size_t frames = count / static_cast<size_t>(outChannels);
        for (auto& v : voices_) {
            // A paused voice keeps its position and goes on from there when resumed.
            if (v.paused || v.done) continue;
            const AudioClip& clip = *v.clip;
            const auto clipFrames = static_cast<double>(clip.samples());
            const int ch = clip.channels();
            // A clip without samples adds no sound, but its position still advances, so it
            // finishes after its length.
            const float* data = clip.hasData() ? clip.data().data() : nullptr;
            for (size_t f = 0; f < frames; ++f) {
                if (v.position >= clipFrames) {
                    if (!v.loop) {
                        v.done = true;
                        break;
                    }
                    // Keeps the fraction past the end: in a 100-frame clip, 100.4 becomes 0.4.
                    // fmod also copes with a step longer than the clip.
                    v.position = std::fmod(v.position, clipFrames);
                }
                if (data && v.gain > 0) {
                    // Takes the frame at or before the position, without interpolation. The check
                    // above keeps it below the frame count.
                    const auto i = static_cast<size_t>(v.position);
                    for (int c = 0; c < outChannels; ++c) {
                        float s;
                        // Mono goes to every output channel, a mono device gets the average of the
                        // clip's channels, and otherwise channels repeat: a stereo clip on 6
                        // outputs uses 0, 1, 0, 1, 0, 1.
                        if (ch == 1) {
                            s = data[i];
                        } else if (outChannels == 1) {
                            s = 0;
                            for (int k = 0; k < ch; ++k) s += data[i * ch + k];
                            s /= static_cast<float>(ch);
                        } else {
                            s = data[i * ch + (c % ch)];
                        }
                        out[f * outChannels + c] += s * v.gain;
                    }
                }
                // Advances at zero gain too, so a muted voice stays in time and still ends.
                v.position += v.step;
            }
        }
        // Clamped after all voices are summed, since two voices at 0.8 add up to 1.6.
        for (size_t i = 0; i < frames * outChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
        // Finished voices stay marked until the main thread drops them, so no
        // clip is freed on the audio thread.
    }

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    bool audioInit_ = false;
    std::vector<Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateSdlAudioBackend() {
    // If Open fails, this object is destroyed on return, which undoes whatever part of the start
    // succeeded.
    auto backend = std::make_unique<SdlAudioBackend>();
    std::string error;
    if (!backend->Open(&error)) {
        LogWarning("Audio: " + error + "; sound is off");
        return std::make_unique<SilentAudioBackend>();
    }
    return backend;
}

}  // namespace engine
