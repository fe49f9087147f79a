#pragma once
// A sound: 32-bit float PCM, interleaved by channel, in -1..1. A clip may
// also be a length with no samples (it plays as silence), which is all the
// frame loop needs to know when it ends.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
    // Samples interleaved by channel. Null (and an error in *error) when the
    // channel count or sample rate is not positive.
    static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> samples, int channels, int frequency,
                                             std::string* error = nullptr);
    // A clip of `seconds` with no samples.
    static std::shared_ptr<AudioClip> Silent(std::string name, double seconds, int frequency = 44100);
    // A mono sine tone with 5 ms fades at both ends, so it starts and stops without a click.
    static std::shared_ptr<AudioClip> Tone(std::string name, float hertz, double seconds, float amplitude = 0.5f,
                                           int frequency = 44100);
    // Decodes the bytes of a WAV file (any format SDL reads). Null, with the
    // reason in *error, when the bytes are not a WAV SDL can read.
    static std::shared_ptr<AudioClip> FromWav(std::string name, std::span<const uint8_t> bytes,
                                              std::string* error = nullptr);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    int64_t samples() const { return frames_; }
    double length() const { return frequency_ > 0 ? static_cast<double>(frames_) / frequency_ : 0; }
    bool hasData() const { return !data_.empty(); }
    const std::vector<float>& data() const { return data_; }

private:
    AudioClip() = default;
    std::string name_;
    int channels_ = 1;
    int frequency_ = 44100;
    int64_t frames_ = 0;
    std::vector<float> data_;
};

}  // namespace engine
