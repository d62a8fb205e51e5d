#pragma once
// The program's command line: `orvane [--headless] [FOLDER]`, `--version`, `--help`.
#include <filesystem>
#include <optional>

namespace orvane::launch {

struct CommandLine {
    bool headless = false;                        // serve without a window even with a display
    std::optional<std::filesystem::path> folder;  // the photo folder to open, as given
};

// Reads the arguments. --version and --help print their text and end the process with
// status 0; a wrong command line prints why on standard error and ends it with status 2.
CommandLine read_command_line(int argc, char** argv);

}  // namespace orvane::launch
