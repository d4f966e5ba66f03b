#pragma once

#include <ostream>
#include <span>
#include <string>

namespace lanefall::midi {

// The delay-file maker's command line:
//   mid2delays SONG.mid [--track N | --channel N] [-o SONG.mid.txt]
// Tracks count from 1 in file order, channels from 1 to 16; without either the track named
// "Beat" is used. Returns the exit status: 0 done, 1 the file could not be read or written or
// holds no usable beat, 2 a wrong command line.
int RunMid2Delays(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace lanefall::midi
