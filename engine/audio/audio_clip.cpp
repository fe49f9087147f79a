/*
 * Builds sound clips from raw samples, a bare length, a computed sine tone or WAV bytes. The tone
 * and WAV paths end in Create, which drops a partial last frame and bounds the samples, while a
 * silent clip is filled in directly and keeps its sample list empty. Unusable lengths and rates
 * are replaced by defaults in Silent and Tone; failures in Create and FromWav are logged through
 * Fail and give a null clip.
 */
#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/log.h"

namespace engine {

namespace {
constexpr double kMaxSeconds = 60 * 60;  // one hour: far past any game sound

// Logs even when the caller passes no error string; the text is moved out only after it has been
// logged.
void Fail(std::string* error, std::string text) {
    LogError(text);
    if (error) *error = std::move(text);
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int channels, int frequency,
                                             std::string* error) {
    // Checked before anything else because the channel count is a divisor below.
    if (channels <= 0 || frequency <= 0) {
        Fail(error, "AudioClip '" + name + "': channels and frequency must be positive (got " +
                        std::to_string(channels) + ", " + std::to_string(frequency) + ")");
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->name_ = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // With 2 channels, 7 samples are cut to 6, which makes 3 frames.
    samples.resize(samples.size() - samples.size() % static_cast<size_t>(channels));  // whole frames only
    // std::clamp lets NaN through, so non-finite samples become 0 instead.
    for (float& s : samples) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    clip->frames_ = static_cast<int64_t>(samples.size() / static_cast<size_t>(channels));
    clip->data_ = std::move(samples);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Silent(std::string name, double seconds, int frequency) {
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->name_ = std::move(name);
    clip->frequency_ = frequency > 0 ? frequency : 44100;
    double s = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxSeconds) : 0.0;
    // 0.5 s at 44100 Hz gives 22050 frames; data_ stays empty, so hasData() is false.
    clip->frames_ = static_cast<int64_t>(std::llround(s * clip->frequency_));
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Tone(std::string name, float hertz, double seconds, float amplitude,
                                           int frequency) {
    if (frequency <= 0) frequency = 44100;
    double s = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxSeconds) : 0.0;
    const auto frames = static_cast<size_t>(std::llround(s * frequency));
    const float amp = std::isfinite(amplitude) ? std::clamp(amplitude, 0.0f, 1.0f) : 0.0f;
    const double hz = std::isfinite(hertz) ? hertz : 0.0;
    // 220 frames at 44100 Hz. Half the tone is the limit, so the two fades of a very short tone do
    // not overlap.
    const size_t fade = std::min(frames / 2, static_cast<size_t>(frequency / 200));
    std::vector<float> data(frames);
    for (size_t i = 0; i < frames; ++i) {
        double env = 1.0;
        // The gain is 0 on the first and last frame; with a fade of 220, frame 110 plays at half
        // gain. A fade of 0 (under 2 frames, or a rate under 200) must skip the division.
        if (fade > 0) env = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(frames - 1 - i) / fade});
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / frequency;
        data[i] = static_cast<float>(amp * env * std::sin(phase));
    }
    return Create(std::move(name), std::move(data), 1, frequency);
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
        Fail(error, "AudioClip '" + name + "': " + (bytes.empty() ? "no WAV data" : "WAV data too large"));
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The 1 hands rw to SDL, which closes it on failure too, so nothing here has to.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) {
        Fail(error, "AudioClip '" + name + "': not a readable WAV (" + SDL_GetError() + ")");
        return nullptr;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq) < 0 ||
        spec.channels == 0 || spec.freq <= 0) {
        Fail(error, "AudioClip '" + name + "': unsupported WAV format (" + SDL_GetError() + ")");
        SDL_FreeWAV(buffer);
        return nullptr;
    }
    // SDL_ConvertAudio works in place, so the buffer needs room for the largest size on the way,
    // len_mult times the input.
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(work.data(), buffer, length);
    SDL_FreeWAV(buffer);
    size_t outBytes = length;
    if (cvt.needed) {
        cvt.buf = work.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) < 0) {
            Fail(error, "AudioClip '" + name + "': WAV conversion failed (" + SDL_GetError() + ")");
            return nullptr;
        }
        outBytes = static_cast<size_t>(cvt.len_cvt);
    }
    // 500 16-bit samples are 1000 bytes in and 2000 bytes out, so 500 floats.
    std::vector<float> samples(outBytes / sizeof(float));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
    return Create(std::move(name), std::move(samples), spec.channels, spec.freq, error);
}

}  // namespace engine
