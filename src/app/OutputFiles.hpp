#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/Options.hpp"

namespace lanefall {

// A file the command line names, and the option that names it.
struct CommandLineFile {
    std::string option;
    std::filesystem::path path;
};

// Every file the options ask the run to write (a report on standard output is none).
std::vector<CommandLineFile> CommandLineOutputs(const Options& options);
// Every file the options ask the run to read.
std::vector<CommandLineFile> CommandLineInputs(const Options& options);

// Empty when every output may be written as the run's outputs are written, whole, beside the
// target and renamed over it (through a link, into the link's target). Otherwise the first
// problem, said with its option: an output onto the data folder (the settings file, the
// player's songs, anything the game keeps there), onto a file the run reads, onto the same
// file as another output, or onto something a file cannot replace (a FIFO, a device, a
// folder). Checked before anything is written, so a refused run changes nothing.
std::string OutputProblem(const std::vector<CommandLineFile>& outputs,
                          const std::vector<CommandLineFile>& inputs,
                          const std::filesystem::path& dataDir);

}  // namespace lanefall
