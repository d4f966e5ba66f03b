#include "platform/web/WebAudioDevice.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio/ClipCache.hpp"

// Seconds from what the page's audio context renders to what is heard; negative while the
// context does not run (lanefall-page.js).
EM_JS(double, lanefall_audio_latency, (), { return Module.lanefallAudioLatency(); });

namespace lanefall::platform {

namespace {

class Voice;

// One AL buffer holding one clip's samples.
struct Buffer {
    ALuint id = 0;
    ~Buffer() {
        if (id != 0) alDeleteBuffers(1, &id);
    }
};

// The clip's samples in a new AL buffer; null when AL cannot hold them.
std::shared_ptr<Buffer> MakeBuffer(const AudioClip& clip) {
    if (clip.channels() != 1 && clip.channels() != 2) return nullptr;
    if (clip.samples().empty()) return nullptr;
    auto buffer = std::make_shared<Buffer>();
    alGetError();
    alGenBuffers(1, &buffer->id);
    if (alGetError() != AL_NO_ERROR) {
        buffer->id = 0;
        return nullptr;
    }
    ALenum format = clip.channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer->id, format, clip.samples().data(),
                 static_cast<ALsizei>(clip.samples().size() * sizeof(std::int16_t)),
                 clip.sampleRate());
    if (alGetError() != AL_NO_ERROR) return nullptr;
    return buffer;
}

}  // namespace

struct WebAudioDevice::State {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool open = false;
    bool paused = false;
    std::vector<Voice*> voices;
    ClipCache<Buffer> buffers;
};

namespace {

class Voice final : public AudioVoice {
  public:
    explicit Voice(std::shared_ptr<WebAudioDevice::State> state) : state_(std::move(state)) {
        alGetError();
        alGenSources(1, &source_);
        // Out of sources: this voice stays silent rather than failing the game.
        if (alGetError() != AL_NO_ERROR) source_ = 0;
        state_->voices.push_back(this);
    }
    ~Voice() override {
        std::erase(state_->voices, this);
        Close();
    }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    bool live() const { return state_->open && source_ != 0; }

    void SetClip(ClipRef clip) override {
        Stop();
        if (live()) alSourcei(source_, AL_BUFFER, 0);
        buffer_.reset();
        clip_ = std::move(clip);
        if (!clip_ || !live()) return;
        buffer_ = state_->buffers.Get(*clip_, MakeBuffer);
        if (buffer_) alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_->id));
    }
    void SetVolume(float volume) override {
        if (live()) alSourcef(source_, AL_GAIN, volume);
    }
    void SetPitch(float pitch) override {
        if (live()) alSourcef(source_, AL_PITCH, pitch);
    }
    void SetLoop(bool loop) override {
        if (live()) alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void Play() override {
        if (!live() || !buffer_) return;
        if (state_->paused) {
            // Starts when the device resumes.
            alSourceRewind(source_);
            heldByPause_ = true;
            return;
        }
        alSourcePlay(source_);
    }
    void Stop() override {
        heldByPause_ = false;
        if (live()) alSourceStop(source_);
    }
    bool IsPlaying() const override {
        if (!live()) return false;
        return heldByPause_ || state() == AL_PLAYING;
    }
    float Time() const override {
        if (!live()) return 0;
        ALfloat seconds = 0;
        alGetSourcef(source_, AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    bool Seek(float seconds) override {
        if (!live() || !buffer_) return false;
        alSourcef(source_, AL_SEC_OFFSET, seconds);
        return true;
    }
    // The offset stands where the context renders; the listener is the output's latency
    // behind, read afresh at each call, so the context's steps of a render block cancel out.
    Position Heard() const override {
        const double latency = lanefall_audio_latency();
        return {Time(), latency > 0 ? latency : 0};
    }

    // Gives the AL source and buffer back while the context still exists.
    void Close() {
        if (live()) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
        source_ = 0;
        buffer_.reset();
        heldByPause_ = false;
    }

    void Hold() {
        if (!live() || state() != AL_PLAYING) return;
        alSourcePause(source_);
        heldByPause_ = true;
    }
    void Release() {
        if (!heldByPause_) return;
        heldByPause_ = false;
        if (live()) alSourcePlay(source_);
    }

  private:
    ALint state() const {
        ALint s = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &s);
        return s;
    }

    std::shared_ptr<WebAudioDevice::State> state_;
    ALuint source_ = 0;
    ClipRef clip_;
    std::shared_ptr<Buffer> buffer_;
    bool heldByPause_ = false;
};

}  // namespace

std::unique_ptr<WebAudioDevice> WebAudioDevice::Open(std::string& why) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        why = "the browser has no Web Audio";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        why = "the audio output device opened but gave no context";
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->device = device;
    state->context = context;
    state->open = true;
    return std::unique_ptr<WebAudioDevice>(new WebAudioDevice(std::move(state)));
}

WebAudioDevice::WebAudioDevice(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebAudioDevice::~WebAudioDevice() {
    // Voices still alive let go of their sources and buffers while the context exists.
    for (Voice* v : state_->voices) v->Close();
    state_->buffers.Clear();
    state_->open = false;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(state_->context);
    alcCloseDevice(state_->device);
}

std::string WebAudioDevice::Name() const {
    return "Web Audio";
}

std::unique_ptr<AudioVoice> WebAudioDevice::CreateVoice() {
    return std::make_unique<Voice>(state_);
}

void WebAudioDevice::Pause() {
    if (state_->paused) return;
    state_->paused = true;
    for (Voice* v : state_->voices) v->Hold();
}

void WebAudioDevice::Resume() {
    if (!state_->paused) return;
    state_->paused = false;
    for (Voice* v : state_->voices) v->Release();
}

bool WebAudioDevice::IsPaused() const {
    return state_->paused;
}

bool WebAudioDevice::KeepsOwnTime() const {
    // A context still waiting for the player's first gesture stands at 0: until it runs the
    // game keeps the page's clock.
    return lanefall_audio_latency() >= 0;
}

}  // namespace lanefall::platform
