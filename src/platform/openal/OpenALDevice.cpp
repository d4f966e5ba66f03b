#include "platform/openal/OpenALDevice.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/openal/OpenALState.hpp"

namespace lanefall::platform {

namespace {

// The clip's samples in a new AL buffer; null when AL cannot hold them.
std::shared_ptr<OpenALBuffer> MakeBuffer(const AudioClip& clip) {
    if (clip.channels() != 1 && clip.channels() != 2) return nullptr;
    if (clip.samples().empty()) return nullptr;
    auto buffer = std::make_shared<OpenALBuffer>();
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

// A streamed song is fed through this many blocks of this many frames: about 370 ms queued at
// 44.1 kHz, enough to ride out a stalled frame, since the feeding runs on its own thread.
constexpr std::size_t kStreamBlocks = 4;
constexpr std::size_t kBlockFrames = 4096;
constexpr auto kFeedInterval = std::chrono::milliseconds(5);

}  // namespace

OpenALBuffer::~OpenALBuffer() {
    if (id != 0) alDeleteBuffers(1, &id);
}

class OpenALVoice final : public AudioVoice {
  public:
    explicit OpenALVoice(std::shared_ptr<OpenALState> state) : state_(std::move(state)) {
        alGetError();
        alGenSources(1, &source_);
        // Out of sources: this voice stays silent rather than failing the game.
        if (alGetError() != AL_NO_ERROR) source_ = 0;
        state_->voices.push_back(this);
    }
    ~OpenALVoice() override {
        std::erase(state_->voices, this);
        Close();
    }
    OpenALVoice(const OpenALVoice&) = delete;
    OpenALVoice& operator=(const OpenALVoice&) = delete;

    bool live() const { return state_->open && source_ != 0; }

    void SetClip(ClipRef clip) override {
        Stop();
        endStream();
        if (live()) alSourcei(source_, AL_BUFFER, 0);
        buffer_.reset();
        clip_ = std::move(clip);
        if (!clip_ || !live()) return;
        // A stretched clip streams through the stretcher, whether it is held in memory or not.
        if (state_->options.streams && (clip_->streamed() || tempo_ != 1.0f)) {
            beginStream();
            return;
        }
        buffer_ = state_->buffers.Get(*clip_, MakeBuffer);
        if (buffer_) alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_->id));
    }
    void SetVolume(float volume) override {
        if (live()) alSourcef(source_, AL_GAIN, volume);
    }
    void SetPitch(float pitch) override {
        if (live()) alSourcef(source_, AL_PITCH, pitch);
    }
    void SetTempo(float tempo) override {
        if (!state_->options.stretch) return;
        tempo = std::isfinite(tempo) && tempo > 0 ? tempo : 1.0f;
        {
            std::lock_guard lock(state_->mutex);
            if (tempo == tempo_) return;
            tempo_ = tempo;
        }
        // Another reader and maybe another path (stream or buffer): set the clip again.
        if (clip_) SetClip(clip_);
    }
    void SetLoop(bool loop) override {
        std::lock_guard lock(state_->mutex);
        loop_ = loop;
        // A stream loops by rewinding its reader; the AL source must not loop its queue.
        if (live() && !stream_) alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void Play() override {
        if (stream_) {
            std::lock_guard lock(state_->mutex);
            if (!live()) return;
            resetQueue();
            stream_->start = true;
            stream_->playing = true;
            heldByPause_ = state_->paused;
            state_->wake.notify_one();
            return;
        }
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
        std::lock_guard lock(state_->mutex);
        heldByPause_ = false;
        if (stream_) {
            stream_->start = false;
            stream_->playing = false;
            if (live()) resetQueue();
            return;
        }
        if (live()) alSourceStop(source_);
    }
    bool IsPlaying() const override {
        if (!live()) return false;
        if (stream_) {
            std::lock_guard lock(state_->mutex);
            return stream_->playing;
        }
        return heldByPause_ || state() == AL_PLAYING;
    }
    float Time() const override { return static_cast<float>(Heard().seconds); }
    bool Seek(float seconds) override {
        if (!live()) return false;
        if (!stream_) {
            if (!buffer_) return false;
            alSourcef(source_, AL_SEC_OFFSET, seconds);
            return true;
        }
        std::lock_guard lock(state_->mutex);
        // Not started yet: the feeder opens the reader at the start.
        if (!stream_->reader || stream_->start || clip_->sampleRate() <= 0) return false;
        Stream& s = *stream_;
        const auto frame = static_cast<std::int64_t>(
            std::llround(static_cast<double>(seconds) * clip_->sampleRate() / tempo_));
        if (!s.reader->Seek(frame)) {
            // A reader that cannot jump reads its way there.
            if (!s.reader->Rewind()) return false;
            const auto want = static_cast<std::size_t>(frame);
            for (std::size_t read = 0; read < want;) {
                const std::size_t got =
                    s.reader->Read(s.scratch.data(), std::min(kBlockFrames, want - read));
                if (got == 0) break;
                read += got;
            }
        }
        resetQueue();
        s.done = frame;
        s.ended = false;
        for (ALuint block : s.blocks)
            if (!fill(block)) break;
        if (s.playing && !heldByPause_) alSourcePlay(source_);
        return true;
    }
    Position Heard() const override {
        if (!live()) return {};
        std::lock_guard lock(state_->mutex);
        Position at;
        if (state_->options.heard) {
            at = state_->options.heard(source_);
        } else {
            ALfloat seconds = 0;
            alGetSourcef(source_, AL_SEC_OFFSET, &seconds);
            at.seconds = seconds;
        }
        at.latency += state_->options.latencyError;
        if (!stream_ || clip_->sampleRate() <= 0) return at;
        // A queue's offset counts from its oldest block still queued; a stretched stream's
        // seconds are the clip's own at the tempo.
        double seconds =
            (static_cast<double>(stream_->done) / clip_->sampleRate() + at.seconds) * tempo_;
        const double length = clip_->length();
        if (loop_ && length > 0) seconds = std::fmod(seconds, length);
        return {seconds, at.latency};
    }

    // Gives the AL source and buffer back while the context still exists.
    void Close() {
        endStream();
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
        std::lock_guard lock(state_->mutex);
        if (!live()) return;
        if (stream_ ? !stream_->playing : state() != AL_PLAYING) return;
        alSourcePause(source_);
        heldByPause_ = true;
    }
    void Release() {
        std::lock_guard lock(state_->mutex);
        if (!heldByPause_) return;
        heldByPause_ = false;
        // A stream not yet started starts from the feeder.
        if (live() && !(stream_ && stream_->start)) alSourcePlay(source_);
    }

    // Feeder thread, under the lock: starts a pending play and refills played blocks.
    void Feed() {
        if (!stream_ || !live() || !stream_->playing) return;
        Stream& s = *stream_;
        if (s.start) {
            s.start = false;
            if (!s.reader) {
                s.reader = clip_->OpenReader();
                if (s.reader && tempo_ != 1.0f)
                    s.reader = state_->options.stretch(std::move(s.reader), clip_->channels(),
                                                       clip_->sampleRate(), tempo_);
            }
            if (!s.reader || !s.reader->Rewind()) {
                s.playing = false;
                return;
            }
            s.ended = false;
            for (ALuint block : s.blocks)
                if (!fill(block)) break;
            if (!heldByPause_) alSourcePlay(source_);
            return;
        }
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint block = 0;
            alSourceUnqueueBuffers(source_, 1, &block);
            s.done += s.frames[slot(block)];
            s.frames[slot(block)] = 0;
            if (!s.ended) fill(block);
        }
        ALint queued = 0;
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        if (queued == 0) {
            s.playing = false;  // played to its end
            return;
        }
        // Starved (the feeder was held up): go on from where the sound stopped.
        if (!heldByPause_ && state() == AL_STOPPED) alSourcePlay(source_);
    }

  private:
    struct Stream {
        std::array<ALuint, kStreamBlocks> blocks{};
        std::array<std::size_t, kStreamBlocks> frames{};  // frames queued in each block
        std::vector<std::int16_t> scratch;
        std::unique_ptr<PcmReader> reader;
        std::int64_t done = 0;  // frames of the blocks already played and taken back
        bool start = false;
        bool playing = false;
        bool ended = false;
    };

    ALint state() const {
        ALint s = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &s);
        return s;
    }

    std::size_t slot(ALuint block) const {
        auto it = std::find(stream_->blocks.begin(), stream_->blocks.end(), block);
        return static_cast<std::size_t>(it - stream_->blocks.begin()) % kStreamBlocks;
    }

    // Reads the next block into `block` and queues it; false when the sound has ended.
    bool fill(ALuint block) {
        Stream& s = *stream_;
        const auto channels = static_cast<std::size_t>(clip_->channels());
        std::size_t got = s.reader->Read(s.scratch.data(), kBlockFrames);
        // A looping song goes on from its start in the same block, without a seam.
        while (got < kBlockFrames && loop_ && s.reader->Rewind()) {
            std::size_t more =
                s.reader->Read(s.scratch.data() + got * channels, kBlockFrames - got);
            if (more == 0) break;
            got += more;
        }
        if (got == 0) {
            s.ended = true;
            return false;
        }
        if (got < kBlockFrames && !loop_) s.ended = true;
        ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        alBufferData(block, format, s.scratch.data(),
                     static_cast<ALsizei>(got * channels * sizeof(std::int16_t)),
                     clip_->sampleRate());
        alSourceQueueBuffers(source_, 1, &block);
        s.frames[slot(block)] = got;
        return true;
    }

    // Under the lock: stops the source and takes every block back.
    void resetQueue() {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        stream_->frames.fill(0);
        stream_->done = 0;
    }

    void beginStream() {
        auto s = std::make_unique<Stream>();
        alGetError();
        alGenBuffers(static_cast<ALsizei>(kStreamBlocks), s->blocks.data());
        if (alGetError() != AL_NO_ERROR) return;  // out of buffers: silent
        s->scratch.resize(kBlockFrames * static_cast<std::size_t>(clip_->channels()));
        alSourcei(source_, AL_LOOPING, AL_FALSE);
        std::lock_guard lock(state_->mutex);
        stream_ = std::move(s);
        state_->streaming.push_back(this);
        state_->StartFeeder();
    }

    void endStream() {
        std::unique_ptr<Stream> s;
        {
            std::lock_guard lock(state_->mutex);
            if (!stream_) return;
            std::erase(state_->streaming, this);
            if (live()) resetQueue();
            s = std::move(stream_);
            heldByPause_ = false;
        }
        if (state_->open) alDeleteBuffers(static_cast<ALsizei>(kStreamBlocks), s->blocks.data());
    }

    std::shared_ptr<OpenALState> state_;
    ALuint source_ = 0;
    ClipRef clip_;
    std::shared_ptr<OpenALBuffer> buffer_;
    std::unique_ptr<Stream> stream_;
    bool heldByPause_ = false;
    bool loop_ = false;
    float tempo_ = 1;  // under the lock
};

std::shared_ptr<OpenALState> OpenALState::Open(OpenALOptions options, std::string& why) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        why = options.noDevice;
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, options.attributes);
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        why = "the audio output device opened but gave no context";
        return nullptr;
    }
    auto state = std::make_shared<OpenALState>();
    state->options = std::move(options);
    state->device = device;
    state->context = context;
    state->open = true;
    return state;
}

void OpenALState::StartFeeder() {
    if (feeder.joinable()) return;
    feeder = std::thread([this] { Feed(); });
}

void OpenALState::Feed() {
    std::unique_lock lock(mutex);
    while (!stopFeeder) {
        for (OpenALVoice* v : streaming) v->Feed();
        wake.wait_for(lock, kFeedInterval);
    }
}

void OpenALState::Close() {
    {
        std::lock_guard lock(mutex);
        stopFeeder = true;
    }
    wake.notify_one();
    if (feeder.joinable()) feeder.join();
    // Voices still alive let go of their sources and buffers while the context exists.
    for (OpenALVoice* v : voices) v->Close();
    buffers.Clear();
    open = false;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

OpenALDevice::OpenALDevice(std::shared_ptr<OpenALState> state) : state_(std::move(state)) {}

OpenALDevice::~OpenALDevice() {
    state_->Close();
}

std::unique_ptr<AudioVoice> OpenALDevice::CreateVoice() {
    return std::make_unique<OpenALVoice>(state_);
}

void OpenALDevice::Pause() {
    if (state_->paused) return;
    state_->paused = true;
    for (OpenALVoice* v : state_->voices) v->Hold();
}

void OpenALDevice::Resume() {
    if (!state_->paused) return;
    state_->paused = false;
    for (OpenALVoice* v : state_->voices) v->Release();
}

bool OpenALDevice::IsPaused() const {
    return state_->paused;
}

bool OpenALDevice::StretchesTempo() const {
    return static_cast<bool>(state_->options.stretch);
}

}  // namespace lanefall::platform
