#pragma once

// The inside of an OpenAL device, for the devices built on it; game code never sees AL.
#include <AL/al.h>
#include <AL/alc.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioDevice.hpp"
#include "platform/audio/ClipCache.hpp"

namespace lanefall::platform {

class OpenALVoice;

// One AL buffer holding one clip's samples.
struct OpenALBuffer {
    ALuint id = 0;
    OpenALBuffer() = default;
    ~OpenALBuffer();
    OpenALBuffer(const OpenALBuffer&) = delete;
    OpenALBuffer& operator=(const OpenALBuffer&) = delete;
};

// What a device does its own way, said when it opens.
struct OpenALOptions {
    // Attributes of the context, ending in 0; null for the device's own.
    const ALCint* attributes = nullptr;
    // The reason given when no device opens.
    std::string noDevice = "no audio output device could be opened";
    // Clips read as they play (songs) stream through a queue of blocks, fed on a thread of the
    // device; without it they stay silent.
    bool streams = false;
    // The clip's reader at `tempo` with its pitch kept; null where the device has no stretcher
    // (a voice then ignores its tempo).
    std::function<std::unique_ptr<PcmReader>(std::unique_ptr<PcmReader> reader, int channels,
                                             int sampleRate, float tempo)>
        stretch;
    // Where a source is as the listener hears it: the AL offset in seconds and the seconds from
    // there to the listener. Null: the AL offset, with no latency.
    std::function<AudioVoice::Position(ALuint source)> heard;
    // Added to every latency the game is told, never to what the device reports: a measurement
    // of sync must see it come out whole.
    double latencyError = 0;
};

struct OpenALState {
    // The default device with a current context; null with the reason in `why`.
    static std::shared_ptr<OpenALState> Open(OpenALOptions options, std::string& why);

    OpenALOptions options;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool open = false;
    bool paused = false;
    std::vector<OpenALVoice*> voices;
    ClipCache<OpenALBuffer> buffers;

    // Streamed voices, fed by the feeder thread; everything a streamed voice does with its
    // AL source happens under this lock.
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<OpenALVoice*> streaming;
    std::thread feeder;
    bool stopFeeder = false;

    void StartFeeder();
    void Feed();
    // Stops the feeder, lets every voice go and closes the context.
    void Close();
};

}  // namespace lanefall::platform
