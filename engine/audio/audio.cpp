/*
 * Decides what each source plays and for how long from the engine's unscaled clock, and passes the
 * resulting voices to a backend. A source has one main voice for its clip and a list of one-shots;
 * StartVoice gives each an id and a start time and lists the source in the shared AudioSystem.
 * Nothing here waits for the backend to report an end: Sounding compares elapsed time with the
 * clip length, and Forget drops finished voices before others are changed. Mixer and listener
 * changes run through the listed sources to recompute the gain of voices already playing.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

namespace {

constexpr double kEpsilon = 1e-9;
// Starts at 1 because id 0 marks an empty Voice.
std::atomic<uint64_t> g_nextVoice{1};

// The runtime's backend, listener volume and the sources that have played,
// so a mixer or listener change reaches the voices already sounding.
struct AudioSystem {
    // Headless runs (tests, servers) are silent; a windowed runtime tries the device.
    std::unique_ptr<AudioBackend> backend = Runtime::Current().headless()
                                                ? std::unique_ptr<AudioBackend>(std::make_unique<SilentAudioBackend>())
                                                : CreateSdlAudioBackend();
    float listenerVolume = 1;
    std::vector<Ref<AudioSource>> sources;

    static AudioSystem& Current() { return Runtime::Current().State<AudioSystem>(); }
    // Null without a current runtime, so a mixer can be set up and changed without one;
    // RefreshCurrent then does nothing.
    static AudioSystem* Find() {
        Runtime* r = Runtime::TryCurrent();
        return r ? r->FindState<AudioSystem>() : nullptr;
    }

    // Lists a source once however often it plays, and clears out destroyed ones on the way.
    void Track(AudioSource* s) {
        std::erase_if(sources, [](const Ref<AudioSource>& r) { return !r; });
        for (const auto& r : sources)
            if (r.get() == s) return;
        sources.emplace_back(s);
    }

    void RefreshAll() {
        auto list = sources;  // a refresh may end voices, never add sources
        for (auto& r : list)
            if (AudioSource* s = r.get()) s->RefreshVolume();
    }
};

void RefreshCurrent() {
    if (auto* sys = AudioSystem::Find()) sys->RefreshAll();
}

}  // namespace

// ---- mixer ----

float AudioMixer::DbToLinear(float dB) {
    // Written as a negated comparison so that NaN also gives silence.
    if (!(dB > kMinDb)) return 0;
    // Every 20 dB is a factor of ten: -20 gives 0.1, 0 gives 1 and the 20 dB ceiling gives 10.
    return std::pow(10.0f, std::min(dB, kMaxDb) / 20.0f);
}

AudioMixer::Parameter* AudioMixer::Find(std::string_view parameter) {
    for (auto& p : parameters_)
        if (p.name == parameter) return &p;
    return nullptr;
}

void AudioMixer::ExposeVolume(std::string parameter, float defaultDb) {
    float v = std::isfinite(defaultDb) ? std::clamp(defaultDb, kMinDb, kMaxDb) : 0.0f;
    if (Parameter* p = Find(parameter)) {
        // Exposing a name again replaces its default as well, so a later ClearFloat returns to the
        // new value.
        p->value = p->defaultValue = v;
    } else {
        parameters_.push_back({std::move(parameter), v, v});
    }
    RefreshCurrent();
}

bool AudioMixer::SetFloat(std::string_view parameter, float dB) {
    Parameter* p = Find(parameter);
    if (!p) {
        LogWarning("AudioMixer '" + name_ + "': no exposed parameter '" + std::string(parameter) + "'");
        return false;
    }
    if (!std::isfinite(dB)) {
        LogWarning("AudioMixer '" + name_ + "': '" + std::string(parameter) + "' must be a number of decibels");
        return false;
    }
    float v = std::clamp(dB, kMinDb, kMaxDb);
    if (v != p->value) {
        p->value = v;
        RefreshCurrent();
    }
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& dB) const {
    for (const auto& p : parameters_)
        if (p.name == parameter) {
            dB = p.value;
            return true;
        }
    return false;
}

bool AudioMixer::ClearFloat(std::string_view parameter) {
    Parameter* p = Find(parameter);
    if (!p) return false;
    // Goes through SetFloat so that voices already playing pick up the change.
    return SetFloat(parameter, p->defaultValue);
}

// Multiplying gains adds decibels: two parameters at -10 dB give -20 dB, or 0.1. One at the floor
// silences the whole mixer, and with no parameters the gain is 1.
float AudioMixer::gain() const {
    float g = 1;
    for (const auto& p : parameters_) g *= DbToLinear(p.value);
    return g;
}

// ---- listener ----

float AudioListener::volume() {
    auto* sys = AudioSystem::Find();
    // Without a system the answer is full volume, the same value a new system starts with.
    return sys ? sys->listenerVolume : 1.0f;
}

void AudioListener::SetVolume(float volume) {
    if (!std::isfinite(volume)) return;
    auto& sys = AudioSystem::Current();
    float v = std::clamp(volume, 0.0f, 1.0f);
    if (v == sys.listenerVolume) return;
    sys.listenerVolume = v;
    sys.RefreshAll();
}

// ---- backend ----

AudioBackend& Audio::backend() { return *AudioSystem::Current().backend; }

void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
    // A null argument installs the silent backend, so backend() still has an object to return.
    AudioSystem::Current().backend = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
}

RecordingAudioBackend& Audio::Record() {
    auto rec = std::make_unique<RecordingAudioBackend>();
    // Taken before the move. The system owns the object, so the returned reference lasts only
    // until the backend is next replaced.
    auto* raw = rec.get();
    SetBackend(std::move(rec));
    return *raw;
}

void Audio::UseSdl() {
    if (backend().name() != "sdl") SetBackend(CreateSdlAudioBackend());
}

// ---- source ----

double AudioSource::Now() const { return Runtime::Current().engine().unscaledTime(); }

// loop is a parameter because one-shots end on time even when the source itself loops.
bool AudioSource::Sounding(const Voice& v, bool loop) const {
    if (v.id == 0 || !v.clip) return false;
    const double len = v.clip->length();
    // A clip without length never sounds, which also keeps zero out of the fmod calls in time and
    // SetLoop.
    if (len <= 0) return false;
    if (loop) return true;
    // While paused the clock is frozen at pausedAt_: a voice started at 10 and paused at 12 stays
    // at 2 seconds however long the pause lasts.
    const double elapsed = (paused_ ? pausedAt_ : Now()) - v.startedAt;
    return elapsed + kEpsilon < len;
}

bool AudioSource::isPlaying() const {
    // Paused voices are kept but do not count as playing, while time still reports their position.
    if (paused_ || !isActiveAndEnabled()) return false;
    if (Sounding(main_, loop_)) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(), [&](const Voice& v) { return Sounding(v, false); });
}

double AudioSource::time() const {
    if (!Sounding(main_, loop_)) return 0;
    const double elapsed = (paused_ ? pausedAt_ : Now()) - main_.startedAt;
    const double len = main_.clip->length();
    return loop_ ? std::fmod(elapsed, len) : std::min(elapsed, len);
}

float AudioSource::Gain(float scale) const {
    if (mute_) return 0;
    float g = volume_ * scale * (mixer_ ? mixer_->gain() : 1.0f) * AudioListener::volume();
    // Only the product is capped, so a mixer boost can lift a quiet source: 0.05 with +20 dB gives
    // 0.5, while 0.5 with +20 dB is held at 1.
    return std::clamp(g, 0.0f, 1.0f);
}

void AudioSource::Forget() {
    // Voices that ended by themselves are gone from the backend already.
    if (main_.id && !Sounding(main_, loop_)) main_ = {};
    std::erase_if(oneShots_, [&](const Voice& v) { return !Sounding(v, false); });
    // A pause with no voices left, as when SetClip stops the only one, is cancelled so that its
    // old pausedAt_ is not applied to a later voice.
    if (paused_ && !main_.id && oneShots_.empty()) paused_ = false;
}

void AudioSource::StopVoice(Voice& v) {
    if (v.id) Audio::backend().Stop(v.id);
    // Resetting releases the clip and zeroes the id, so stopping the voice again does nothing.
    v = {};
}

// The caller fills in clip and scale first, as both go into the request to the backend.
uint64_t AudioSource::StartVoice(Voice& v, bool loop, bool oneShot) {
    auto& sys = AudioSystem::Current();
    v.id = g_nextVoice++;
    v.startedAt = Now();
    AudioPlay play{v.id, v.clip, Gain(v.scale), loop, oneShot, gameObject()->name()};
    sys.backend->Play(play);
    sys.Track(this);
    if (paused_) {  // joins the pause; its time starts at UnPause
        sys.backend->SetPaused(v.id, true);
        // UnPause adds the whole length of the pause, so the start is set back to its beginning:
        // paused at 5 and resumed at 10, a one-shot added at 8 gets 5 + 5 = 10. Only one-shots
        // come here, since Play lifts the pause first.
        v.startedAt = pausedAt_;
    }
    return v.id;
}

bool AudioSource::CanPlay(const char* what) {
    // OnDisable stops all voices, and refusing new ones here keeps a disabled source silent.
    if (isActiveAndEnabled() && !isDestroying()) return true;
    LogWarning(std::string("AudioSource on '") + name() + "': can't " + what + " while disabled or inactive");
    return false;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    Forget();
    if (main_.id) StopVoice(main_);
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    if (!std::isfinite(volume)) return;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    RefreshVolume();
}

void AudioSource::SetMute(bool mute) {
    if (mute_ == mute) return;
    mute_ = mute;
    RefreshVolume();
}

void AudioSource::SetOutputAudioMixer(std::shared_ptr<AudioMixer> mixer) {
    mixer_ = std::move(mixer);
    RefreshVolume();
}

void AudioSource::SetLoop(bool loop) {
    if (loop_ == loop) return;
    // Must run under the old loop_: once that is true, a clip that had already ended would count
    // as sounding again.
    Forget();
    if (main_.id) {
        if (!loop) {
            // The current cycle plays out and then the clip ends.
            const double now = paused_ ? pausedAt_ : Now();
            // Drops the whole cycles played. A 2 s clip started at 0 and switched at 5 is 1 s into
            // its cycle, so its start becomes 4 and it ends at 6; with the old start it would
            // count as ended at once.
            main_.startedAt = now - std::fmod(now - main_.startedAt, main_.clip->length());
        }
        Audio::backend().SetLoop(main_.id, loop);
    }
    loop_ = loop;
}

void AudioSource::RefreshVolume() {
    // An idle source returns before asking for the backend.
    if (!main_.id && oneShots_.empty()) return;
    Forget();
    auto& backend = Audio::backend();
    if (main_.id) backend.SetVolume(main_.id, Gain(main_.scale));
    for (auto& v : oneShots_) backend.SetVolume(v.id, Gain(v.scale));
}

void AudioSource::Play() {
    if (!CanPlay("play")) return;
    if (!clip_) {
        LogWarning("AudioSource on '" + name() + "' has no clip to play");
        return;
    }
    Forget();
    if (main_.id) StopVoice(main_);
    // Also resumes paused one-shots. The old main voice is stopped beforehand, so it is not
    // briefly heard again.
    UnPause();  // a fresh start is never paused
    main_.clip = clip_;
    main_.scale = 1;
    StartVoice(main_, loop_, false);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip) {
        LogWarning("AudioSource on '" + name() + "': PlayOneShot was given no clip");
        return;
    }
    if (!CanPlay("play a one-shot")) return;
    // Clears finished one-shots on each call, which keeps the list from growing with every sound
    // played.
    Forget();
    Voice v;
    v.clip = std::move(clip);
    // A negative scale is silent and a non-finite one counts as 1. Values above 1 are allowed, as
    // Gain caps the final product.
    v.scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 1.0f;
    StartVoice(v, false, true);
    oneShots_.push_back(std::move(v));
}

void AudioSource::Stop() {
    // Disabling and destroying both call Stop, so a source with no voices must get through without
    // touching the backend.
    if (!main_.id && oneShots_.empty()) {
        paused_ = false;
        return;
    }
    Forget();
    StopVoice(main_);
    for (auto& v : oneShots_) StopVoice(v);
    oneShots_.clear();
    paused_ = false;
}

void AudioSource::Pause() {
    if (paused_) return;
    Forget();
    // Pausing with nothing sounding has no effect, so a sound started later is not held back.
    if (!main_.id && oneShots_.empty()) return;
    pausedAt_ = Now();
    paused_ = true;
    auto& backend = Audio::backend();
    if (main_.id) backend.SetPaused(main_.id, true);
    for (auto& v : oneShots_) backend.SetPaused(v.id, true);
}

void AudioSource::UnPause() {
    if (!paused_) return;
    // Moving the start by the length of the pause keeps the position: started at 10, paused at 12
    // and resumed at 20, the start becomes 18 and 2 s have elapsed, as before.
    const double shift = Now() - pausedAt_;
    paused_ = false;
    auto& backend = Audio::backend();
    if (main_.id) {
        main_.startedAt += shift;
        backend.SetPaused(main_.id, false);
    }
    for (auto& v : oneShots_) {
        v.startedAt += shift;
        backend.SetPaused(v.id, false);
    }
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

}  // namespace engine
