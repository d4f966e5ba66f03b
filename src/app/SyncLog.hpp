#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/FileIo.hpp"

namespace lanefall {

class ObsData;
namespace platform {
class Engine;
}

// What measuring sync needs from a real run, as text lines:
//   frame <wall s> <game time s> <device clock s> <device latency s> <song clock lead s>
//   obstacle <game time at which it reaches its target>
//   song <game time at which a followed song's position is 0>
//   stall <wall s> <wall s>     a freeze that --stall put between those two times
// The wall time is the steady clock just after the frame was presented; the device clock is
// the sound card's count of mixed sound (-1 when unknown). An obstacle moves at a constant
// speed in game time, so its arrival is known from the first frame it is seen in.
class SyncLog {
  public:
    SyncLog() = default;
    ~SyncLog();
    SyncLog(const SyncLog&) = delete;
    SyncLog& operator=(const SyncLog&) = delete;

    // Written beside its target while the run goes on and put in place at Finish, as the
    // run's other outputs are.
    bool Open(const std::filesystem::path& path, std::string& why);
    void Observe(platform::Engine& engine, double deviceClock, double latency);
    // Around a freeze the run puts in on purpose: the steady clock's seconds now.
    static double Wall();
    void Stalled(double from, double to);
    // Empty, or what could not be written.
    std::string Finish();

  private:
    struct Seen {
        const ObsData* data;
        float remaining;
    };
    // One formatted line; a line longer than the buffer is a fault of this class.
    void put(int length);

    char line_[160] = {};
    platform::ReplacingFile file_;
    std::vector<Seen> seen_;
    std::vector<Seen> still_;  // this frame's, swapped with seen_: no allocation a frame
    bool following_ = false;
};

}  // namespace lanefall
