#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/harness.h"

using namespace engine;
using Kind = AudioRecord::Kind;

namespace {

class AudioTest : public ::testing::Test {
protected:
    static constexpr double kDt = 0.1;
    void Frames(int n) { h.Frames(n, kDt); }

    AudioSource* MakeSource(const std::string& name = "pawn", std::shared_ptr<AudioClip> c = nullptr) {
        auto* s = GameObject::Create(name)->AddComponent<AudioSource>();
        s->SetClip(c ? c : clip);
        return s;
    }
    std::vector<Kind> Kinds() const {
        std::vector<Kind> out;
        for (const auto& r : rec.records()) out.push_back(r.kind);
        return out;
    }

    testsupport::Harness h;
    RecordingAudioBackend& rec = Audio::Record();
    std::shared_ptr<AudioClip> clip = AudioClip::Silent("step", 1.0);
};

TEST(AudioBackendTest, HeadlessRuntimeStartsSilent) {
    testsupport::Harness h;
    EXPECT_EQ(Audio::backend().name(), "silent");
}

TEST_F(AudioTest, PlayIsRecordedAndPlaysForTheClipsLength) {
    auto* s = MakeSource();
    s->SetVolume(0.8f);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    ASSERT_EQ(rec.records().size(), 1u);
    const AudioRecord& r = rec.records()[0];
    EXPECT_EQ(r.kind, Kind::Play);
    EXPECT_EQ(r.clip, "step");
    EXPECT_FLOAT_EQ(r.volume, 0.8f);
    EXPECT_FALSE(r.loop);
    EXPECT_EQ(r.source, "pawn");

    Frames(9);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.9, 1e-9);
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0);
    s->Stop();  // the voice ended by itself: nothing to stop
    EXPECT_EQ(rec.records().size(), 1u);
}

TEST_F(AudioTest, PlayRestartsAPlayingClip) {
    auto* s = MakeSource();
    s->Play();
    Frames(5);
    s->Play();
    EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Play, Kind::Stop, Kind::Play}));
    EXPECT_EQ(rec.records()[1].voice, rec.records()[0].voice);  // the first voice stopped
    EXPECT_NE(rec.records()[2].voice, rec.records()[0].voice);
    EXPECT_EQ(s->time(), 0);
    Frames(9);
    EXPECT_TRUE(s->isPlaying());  // a full second from the restart
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, AudioKeepsPlayingWhileTheTimeScaleIsZero) {
    auto* s = MakeSource();
    s->Play();
    Time::SetTimeScale(0);
    Frames(10);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, LoopPlaysUntilStoppedAndTurningItOffEndsTheCycle) {
    auto* s = MakeSource();
    s->SetLoop(true);
    s->Play();
    EXPECT_TRUE(rec.records()[0].loop);
    Frames(25);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.5, 1e-6);

    s->SetLoop(false);  // the current cycle plays out
    EXPECT_EQ(rec.records().back().kind, Kind::Loop);
    EXPECT_FALSE(rec.records().back().loop);
    Frames(4);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, OneShotsPlayBesideTheClipAndStopStopsAll) {
    auto* s = MakeSource();
    s->SetVolume(0.5f);
    auto click = AudioClip::Silent("click", 0.3);
    s->PlayOneShot(click, 0.4f);
    ASSERT_EQ(rec.records().size(), 1u);
    EXPECT_EQ(rec.records()[0].kind, Kind::OneShot);
    EXPECT_EQ(rec.records()[0].clip, "click");
    EXPECT_FLOAT_EQ(rec.records()[0].volume, 0.2f);
    EXPECT_TRUE(s->isPlaying());
    Frames(3);
    EXPECT_FALSE(s->isPlaying());

    s->Play();
    s->PlayOneShot(click);
    s->PlayOneShot(click);  // overlapping one-shots each get a voice
    EXPECT_EQ(rec.Played(), (std::vector<std::string>{"click", "step", "click", "click"}));
    s->Stop();
    EXPECT_EQ(rec.Of(Kind::Stop).size(), 3u);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, PauseFreezesTheClipUntilUnPause) {
    auto* s = MakeSource();
    s->Play();
    Frames(3);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    Frames(5);
    EXPECT_NEAR(s->time(), 0.3, 1e-9);
    s->UnPause();
    EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Play, Kind::Pause, Kind::Resume}));
    Frames(6);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, DisabledOrDestroyedSourcesStopAndRefuseToPlay) {
    auto* s = MakeSource();
    s->Play();
    s->SetEnabled(false);
    EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Play, Kind::Stop}));
    EXPECT_FALSE(s->isPlaying());

    LogCapture log;
    s->Play();
    s->PlayOneShot(clip);
    EXPECT_EQ(rec.records().size(), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "can't play while disabled or inactive"));

    auto* other = MakeSource("kill");
    other->Play();
    Destroy(other->gameObject());
    Frames(1);
    EXPECT_EQ(rec.records().back().kind, Kind::Stop);
    EXPECT_EQ(rec.records().back().source, "kill");
}

TEST_F(AudioTest, PlayWithoutAClipWarns) {
    auto* s = GameObject::Create("empty")->AddComponent<AudioSource>();
    LogCapture log;
    s->Play();
    s->PlayOneShot(nullptr);
    EXPECT_TRUE(rec.records().empty());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no clip to play"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "PlayOneShot was given no clip"));
}

TEST_F(AudioTest, ChangingTheClipStopsThePlayingOne) {
    auto* s = MakeSource();
    s->Play();
    s->SetClip(clip);  // the same clip: nothing changes
    EXPECT_TRUE(s->isPlaying());
    s->SetClip(AudioClip::Silent("win", 2.0));
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(Kinds(), (std::vector<Kind>{Kind::Play, Kind::Stop}));
}

TEST(AudioMixerTest, DecibelsToGain) {
    struct Case {
        float dB, gain;
    };
    for (Case c : {Case{0, 1}, Case{-6.0206f, 0.5f}, Case{-20, 0.1f}, Case{20, 10}, Case{-80, 0}, Case{-200, 0}})
        EXPECT_NEAR(AudioMixer::DbToLinear(c.dB), c.gain, 1e-4f) << c.dB;
}

TEST(AudioMixerTest, ExposedParametersSetGetClampAndClear) {
    AudioMixer mixer("Main");
    mixer.ExposeVolume("MasterVolume");
    float v = 123;
    EXPECT_TRUE(mixer.GetFloat("MasterVolume", v));
    EXPECT_EQ(v, 0);

    struct Case {
        float set, stored;
    };
    for (Case c : {Case{-80, -80}, Case{-12.5f, -12.5f}, Case{-300, -80}, Case{35, 20}}) {
        EXPECT_TRUE(mixer.SetFloat("MasterVolume", c.set));
        ASSERT_TRUE(mixer.GetFloat("MasterVolume", v));
        EXPECT_EQ(v, c.stored) << c.set;
    }
    EXPECT_TRUE(mixer.ClearFloat("MasterVolume"));
    mixer.GetFloat("MasterVolume", v);
    EXPECT_EQ(v, 0);

    LogCapture log;
    EXPECT_FALSE(mixer.SetFloat("Volume", -80));
    EXPECT_FALSE(mixer.GetFloat("Volume", v));
    EXPECT_FALSE(mixer.SetFloat("MasterVolume", std::nanf("")));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AudioMixer 'Main': no exposed parameter 'Volume'"));
    mixer.GetFloat("MasterVolume", v);
    EXPECT_EQ(v, 0);
}

TEST_F(AudioTest, MixerListenerAndMuteReachPlayingVoices) {
    auto mixer = std::make_shared<AudioMixer>("Main");
    mixer->ExposeVolume("MasterVolume");
    auto* s = MakeSource();
    s->SetOutputAudioMixer(mixer);
    s->SetVolume(0.5f);
    s->SetLoop(true);
    s->Play();
    auto lastVolume = [&] { return rec.records().back().volume; };
    EXPECT_FLOAT_EQ(lastVolume(), 0.5f);

    mixer->SetFloat("MasterVolume", -80);  // the mute switch of the game screen
    EXPECT_EQ(rec.records().back().kind, Kind::Volume);
    EXPECT_EQ(lastVolume(), 0);
    mixer->SetFloat("MasterVolume", -6.0206f);
    EXPECT_NEAR(lastVolume(), 0.25f, 1e-4);
    mixer->SetFloat("MasterVolume", 0);

    AudioListener::SetVolume(0);
    EXPECT_EQ(AudioListener::volume(), 0);
    EXPECT_EQ(lastVolume(), 0);
    auto* later = MakeSource("later");
    later->Play();
    EXPECT_EQ(lastVolume(), 0);  // new voices honour the listener too
    AudioListener::SetVolume(3);
    EXPECT_EQ(AudioListener::volume(), 1);

    s->SetMute(true);
    EXPECT_EQ(lastVolume(), 0);
    EXPECT_TRUE(s->isPlaying());  // muted, not stopped
    s->SetMute(false);
    EXPECT_FLOAT_EQ(lastVolume(), 0.5f);
}

// ---- clips ----

std::vector<uint8_t> Wav16(int channels, int rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
    return b;
}

TEST(AudioClipTest, FromWavBytes) {
    auto bytes = Wav16(2, 8000, {0, 16384, -16384, 32767, 8192, -32768});
    std::string error;
    auto clip = AudioClip::FromWav("roll", bytes, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name(), "roll");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_EQ(clip->samples(), 3);
    EXPECT_NEAR(clip->length(), 3.0 / 8000, 1e-12);
    const std::vector<float> expected{0, 0.5f, -0.5f, 32767 / 32768.0f, 0.25f, -1};
    ASSERT_EQ(clip->data().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(clip->data()[i], expected[i], 1e-6f) << i;
}

TEST(AudioClipTest, BadWavBytesGiveNullAndAReason) {
    LogCapture log;
    std::string error;
    const std::vector<uint8_t> junk{'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_FALSE(AudioClip::FromWav("junk", junk, &error));
    EXPECT_NE(error.find("AudioClip 'junk': not a readable WAV"), std::string::npos) << error;
    EXPECT_FALSE(AudioClip::FromWav("empty", std::span<const uint8_t>{}, &error));
    EXPECT_NE(error.find("no WAV data"), std::string::npos);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not a readable WAV"));
}

TEST(AudioClipTest, ProceduralClips) {
    auto tone = AudioClip::Tone("beep", 1000, 0.5, 0.5f, 8000);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->samples(), 4000);
    EXPECT_EQ(tone->channels(), 1);
    EXPECT_DOUBLE_EQ(tone->length(), 0.5);
    EXPECT_NEAR(tone->data()[42], 0.5f, 1e-4f);  // a crest past the 5 ms fade-in
    EXPECT_NEAR(tone->data()[0], 0, 1e-6f);
    EXPECT_NEAR(tone->data().back(), 0, 1e-6f);

    auto silent = AudioClip::Silent("wait", 2.5);
    EXPECT_FALSE(silent->hasData());
    EXPECT_DOUBLE_EQ(silent->length(), 2.5);

    std::string error;
    auto made = AudioClip::Create("pcm", {0.1f, 0.2f, 0.3f, 2.0f, 0.5f}, 2, 100, &error);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->samples(), 2);  // the half frame at the end is dropped
    EXPECT_EQ(made->data()[3], 1.0f);  // clamped to the PCM range
    LogCapture log;
    EXPECT_FALSE(AudioClip::Create("bad", {0.1f}, 0, 100, &error));
    EXPECT_NE(error.find("channels and frequency must be positive"), std::string::npos);
}

// ---- SDL backend ----

struct ScopedEnv {
    std::string name;
    std::string old;
    bool had;
    ScopedEnv(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (had) old = o;
        ::setenv(n, value, 1);
    }
    ~ScopedEnv() {
        if (had)
            ::setenv(name.c_str(), old.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

TEST(SdlAudioBackendTest, NoDeviceFallsBackToSilenceWithOneWarning) {
    testsupport::Harness h;
    ScopedEnv env("SDL_AUDIODRIVER", "no-such-driver");
    LogCapture log;
    Audio::UseSdl();
    EXPECT_EQ(Audio::backend().name(), "silent");
    auto* s = GameObject::Create("a")->AddComponent<AudioSource>();
    s->SetClip(AudioClip::Tone("beep", 440, 0.2));
    s->Play();
    s->Stop();
    int warnings = 0;
    for (const auto& e : log.entries()) warnings += e.level == LogLevel::Warning ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Audio: SDL audio is unavailable"));
}

TEST(SdlAudioBackendTest, PlaysThroughADevice) {
    testsupport::Harness h;
    ScopedEnv env("SDL_AUDIODRIVER", "dummy");  // a device without hardware
    Audio::UseSdl();
    if (Audio::backend().name() != "sdl") GTEST_SKIP() << "this SDL build has no dummy audio driver";
    auto* s = GameObject::Create("a")->AddComponent<AudioSource>();
    s->SetClip(AudioClip::Tone("beep", 440, 0.2));
    s->SetLoop(true);
    s->Play();
    s->PlayOneShot(AudioClip::Tone("click", 880, 0.05), 0.5f);
    s->SetVolume(0.3f);
    s->Pause();
    s->UnPause();
    h.Frames(3);
    EXPECT_TRUE(s->isPlaying());
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    Audio::SetBackend(nullptr);  // closes the device
    EXPECT_EQ(Audio::backend().name(), "silent");
}

TEST(SdlAudioBackendTest, WindowedRuntimeDefaultsToTheDeviceAndUseSdlKeepsIt) {
    ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    Runtime runtime(RuntimeOptions{.headless = false});
    if (Audio::backend().name() != "sdl") GTEST_SKIP() << "this SDL build has no dummy audio driver";
    AudioBackend* first = &Audio::backend();
    Audio::UseSdl();
    EXPECT_EQ(&Audio::backend(), first);  // the open device is kept
}

}  // namespace
