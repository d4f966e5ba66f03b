// Writes the manual page lanefall.6 from the README's "Running the game" section: its usage
// block, its table of options and the paragraphs after the table, so the page says what the
// README says.
//
//   make_manpage README.md VERSION DATE BINDIR ASSETDIR lanefall.6
//
// DATE is the release's (YYYY-MM-DD); BINDIR and ASSETDIR are the folders of the executable and
// of the assets under the installation prefix. A README without the section or its table stops
// the tool with a message.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plain text for roff: backslashes escaped, characters beyond ASCII as Unicode escapes.
std::string escape(const std::string& text, bool literal) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && literal) {
            out += "\\-";  // a real minus, so a copied option works
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            unsigned code = c & (0x3Fu >> extra);
            for (int k = 0; k < extra && i + 1 < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\[u%04X]", code);
            out += buffer;
        }
    }
    return out;
}

// One README line in roff: `code` in bold, the table's escaped bars as bars.
std::string inline_(const std::string& line) {
    std::string out, plain;
    bool code = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            plain += '|';
            ++i;
        } else if (line[i] == '`') {
            out += code ? "\\fB" + escape(plain, true) + "\\fR" : escape(plain, false);
            plain.clear();
            code = !code;
        } else {
            plain += line[i];
        }
    }
    out += escape(plain, code);
    // A line starting with a dot or an apostrophe would be read as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// An option's cell: option names and literal choices in bold, placeholders (DIR, N, PATH...) in
// italics.
std::string optionTerm(const std::string& cell) {
    std::string text;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '`') continue;
        if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') continue;
        text += cell[i];
    }
    std::istringstream words(text);
    std::string word, out;
    while (words >> word) {
        bool placeholder = word[0] >= 'A' && word[0] <= 'Z' && word.find('|') == std::string::npos;
        if (!out.empty()) out += ' ';
        out += (placeholder ? "\\fI" : "\\fB") + escape(word, true) + "\\fR";
    }
    return out;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {  // past the opening bar
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += "\\|";
            ++i;
        } else if (row[i] == '|') {
            std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return out;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The page as manual-page checkers like it: text lines of at most 80 bytes, broken between
// words (never in no-fill blocks, which keep their lines), and no paragraph macro right after a
// section heading.
std::string tidy(const std::string& page) {
    constexpr std::size_t kWidth = 80;
    std::istringstream in(page);
    std::string out, previous;
    bool noFill = false;
    for (std::string line; std::getline(in, line); previous = line) {
        if (line == ".nf") noFill = true;
        if (line == ".fi") noFill = false;
        if (line == ".PP" && startsWith(previous, ".SH ")) continue;
        while (!noFill && line.size() > kWidth && line[0] != '.') {
            // The last space that fits, not an escaped one ("\ " is a space that never breaks).
            std::size_t at = line.rfind(' ', kWidth);
            while (at != std::string::npos && at > 0 && line[at - 1] == '\\')
                at = at > 1 ? line.rfind(' ', at - 1) : std::string::npos;
            if (at == std::string::npos || at == 0) break;
            out += line.substr(0, at) + '\n';
            line = line.substr(at + 1);
            if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line = "\\&" + line;
        }
        out += line + '\n';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: make_manpage README.md VERSION DATE BINDIR ASSETDIR lanefall.6\n");
        return 2;
    }
    std::ifstream readme(argv[1]);
    if (!readme) {
        std::fprintf(stderr, "make_manpage: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);) lines.push_back(line);

    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "## Running the game") ++at;
    if (at == lines.size()) {
        std::fprintf(stderr, "make_manpage: no \"## Running the game\" section in %s\n", argv[1]);
        return 1;
    }
    std::size_t end = at + 1;
    while (end < lines.size() && !startsWith(lines[end], "## ")) ++end;

    std::vector<std::string> usage;
    std::vector<std::pair<std::string, std::string>> options;
    std::ostringstream after;  // the paragraphs after the table
    enum { Before, Usage, AfterUsage, Table, After } part = Before;
    bool inBlock = false, paragraph = false;
    for (std::size_t i = at + 1; i < end; ++i) {
        const std::string& line = lines[i];
        if (part == Before && startsWith(line, "```")) {
            part = Usage;
        } else if (part == Usage) {
            if (startsWith(line, "```"))
                part = AfterUsage;
            else
                usage.push_back(line);
        } else if ((part == AfterUsage || part == Table) && startsWith(line, "|")) {
            part = Table;
            std::vector<std::string> row = cells(line);
            if (row.size() != 2 || row[0] == "option" || startsWith(row[0], "---")) continue;
            options.emplace_back(row[0], row[1]);
        } else if (part == Table || part == After) {
            part = After;
            if (startsWith(line, "```")) {
                after << (inBlock ? ".fi\n.RE\n" : ".PP\n.RS 4\n.nf\n");
                inBlock = !inBlock;
                paragraph = false;
            } else if (inBlock) {
                after << escape(line, true) << (line.empty() ? "" : "\n");
                if (line.empty()) after << ".sp\n";
            } else if (line.empty()) {
                paragraph = false;
            } else {
                if (!paragraph) after << ".PP\n";
                paragraph = true;
                after << inline_(line) << '\n';
            }
        }
    }
    if (usage.empty() || options.empty()) {
        std::fprintf(stderr,
                     "make_manpage: no usage block or no table of options under "
                     "\"## Running the game\"\n");
        return 1;
    }

    std::ostringstream out;
    const std::string version = argv[2], date = argv[3], bindir = argv[4], assetdir = argv[5];
    out << ".TH LANEFALL 6 " << escape(date, false) << " \"Lanefall " << escape(version, false)
        << "\" \"Games\"\n"
        << ".SH NAME\n"
        << "lanefall \\- slide between lanes and hit every obstacle on its beat\n"
        << ".SH SYNOPSIS\n.nf\n";
    for (const std::string& line : usage) out << escape(line, true) << '\n';
    out << ".fi\n.SH DESCRIPTION\n"
        << "A song plays; its beats send obstacles down lanes onto a row of targets; you slide a "
           "marker between lanes to hit each one as its beat sounds.\n"
        << ".SH OPTIONS\n";
    for (const auto& [term, meaning] : options)
        out << ".TP\n" << optionTerm(term) << '\n' << inline_(meaning) << '\n';
    out << ".SH USE\n" << after.str();
    // Manual pages put the exit status before the environment and the files.
    out << ".SH EXIT STATUS\n"
        << ".TP\n\\fB0\\fR\n"
        << "The run ended as asked: the window was closed, its frames or games were played, its "
           "screenshot was written; or \\fB\\-\\-help\\fR or \\fB\\-\\-version\\fR printed "
           "what they print.\n"
        << ".TP\n\\fB1\\fR\n"
        << "The run could not go on: no scene in the assets folder, another game on the data "
           "folder of a headless run, a screenshot or report that could not be written, a song "
           "still locked, or a rewarded video that did not finish on the way to a game.\n"
        << ".TP\n\\fB2\\fR\n"
        << "Refused at start-up, nothing played: a bad or unknown option or value, an unknown "
           "mode or song, a font, recording or replay that cannot be used, or an output that "
           "would replace the settings file or something that is not a file.\n";
    out << ".SH ENVIRONMENT\n"
        << ".TP\n\\fBLANEFALL_ASSETS\\fR\n"
        << "The folder of the game's assets, for a game that is not installed (an installed game "
           "takes its own; \\fB\\-\\-assets\\fR wins over both).\n"
        << ".TP\n\\fBXDG_DATA_HOME\\fR\n"
        << "Holds the data folder \\fIlanefall\\fR (default \\fI~/.local/share\\fR).\n"
        << ".SH FILES\n"
        << ".TP\n\\fI$XDG_DATA_HOME/lanefall/settings.json\\fR\n"
        << "Everything the game remembers: settings, best totals, song records.\n"
        << ".TP\n\\fIPREFIX/" << escape(assetdir, true) << "\\fR\n"
        << "The assets of a game installed as \\fIPREFIX/" << escape(bindir, true)
        << "/lanefall\\fR.\n";
    std::ofstream file(argv[6]);
    file << tidy(out.str());
    if (!file.flush()) {
        std::fprintf(stderr, "make_manpage: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
