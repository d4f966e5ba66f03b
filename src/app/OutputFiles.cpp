/*
 * Lists the files that the options make the run write and read, and finds the first output that
 * would land on something it must not replace. The two lists go into OutputProblem together with
 * the data folder. Paths are compared by where they lead and not by how they are spelt, so a link
 * or a ".." does not hide a clash.
 */
#include "app/OutputFiles.hpp"

#include <system_error>

#include "platform/store/FileIo.hpp"

namespace lanefall {

namespace fs = std::filesystem;

namespace {

// Where the bytes would land: links followed, the path made absolute and plain.
fs::path landing(const fs::path& path) {
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and tidies the rest, so it also
    // works for an output not yet created. If it fails, the fallback leaves links unresolved.
    fs::path at = fs::weakly_canonical(platform::ResolveWriteTarget(path), ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : at;
}

// Whether two paths reach the same file (a hard link too), whether or not it exists yet.
bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Finds two names of one existing file. A file that does not exist yet cannot match here, so
    // the resolved paths are compared next.
    if (fs::equivalent(a, b, ec)) return true;
    return landing(a) == landing(b);
}

bool inside(const fs::path& file, const fs::path& folder) {
    const fs::path rel = landing(file).lexically_relative(landing(folder));
    // Compares whole path components: from /data, /data/songs/a is "songs/a" and inside, while
    // /data2/a is "../data2/a" and outside. The folder itself gives "." and counts as inside.
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::vector<CommandLineFile> CommandLineOutputs(const Options& options) {
    std::vector<CommandLineFile> out;
    if (options.report && *options.report != "-") out.push_back({"--report", *options.report});
    if (options.record) out.push_back({"--record", *options.record});
    if (options.syncLog) out.push_back({"--sync-log", *options.syncLog});
    if (options.screenshot) out.push_back({"--screenshot", *options.screenshot});
    return out;
}

std::vector<CommandLineFile> CommandLineInputs(const Options& options) {
    std::vector<CommandLineFile> in;
    if (options.replay) in.push_back({"--replay", *options.replay});
    if (options.analyse) in.push_back({"--analyse", *options.analyse});
    for (const std::string& file : options.import) in.push_back({"--import", file});
    if (options.font) in.push_back({"--font", *options.font});
    return in;
}

std::string OutputProblem(const std::vector<CommandLineFile>& outputs,
                          const std::vector<CommandLineFile>& inputs, const fs::path& dataDir) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const CommandLineFile& out = outputs[i];
        const std::string named = out.option + " " + out.path.string();
        // Tested before the folder, which would also match this file but with a less exact
        // message.
        if (samePlace(out.path, dataDir / "settings.json"))
            return named +
                   " is the settings file, which holds the player's records; it is not "
                   "replaced";
        if (inside(out.path, dataDir) || samePlace(out.path, dataDir))
            return named + " is in the data folder " + dataDir.string() +
                   ", which holds the player's records and songs; nothing is written there";
        for (const CommandLineFile& in : inputs)
            if (samePlace(out.path, in.path))
                return named + " is the file of " + in.option +
                       ", which this run reads; it is not replaced";
        // Looking back at earlier outputs tests each pair once, and the later of the two is the
        // one reported.
        for (std::size_t j = 0; j < i; ++j)
            if (samePlace(out.path, outputs[j].path))
                return named + " is also the file of " + outputs[j].option +
                       "; each output needs a file of its own";
        const fs::path target = platform::ResolveWriteTarget(out.path);
        if (std::string problem = platform::ReplaceProblem(target); !problem.empty())
            return named + ": " + target.string() + " " + problem + "; it is not replaced";
    }
    return {};
}

}  // namespace lanefall
