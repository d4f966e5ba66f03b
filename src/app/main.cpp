/*
 * Runs the game with the parsed options, or returns the parser's exit code.
 */
#include "app/Game.hpp"
#include "app/Options.hpp"

int main(int argc, char** argv) {
    lanefall::ParseResult parsed = lanefall::ParseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    return lanefall::RunGame(*parsed.options);
}
