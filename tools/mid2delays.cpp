// Writes a song's beat map as a delay file; see midi/Mid2Delays.hpp.
#include "midi/Mid2Delays.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return lanefall::midi::RunMid2Delays(args, std::cout, std::cerr);
}
