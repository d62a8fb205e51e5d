#pragma once
// Small pieces every benchmark needs: a workload folder that is removed however the
// benchmark ends, its printed figures and timings, the median of its timed rounds, its peer run in the same go, and its
// main function's frame.
#include "console.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

// <temporary folder>/orvane-<name>-bench-<process id>, removed with everything in it.
struct BenchWorkload {
    explicit BenchWorkload(std::string_view name)
        : folder(std::filesystem::temp_directory_path() /
                 ("orvane-" + std::string(name) + "-bench-" + std::to_string(::getpid()))) {}
    ~BenchWorkload() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    BenchWorkload(const BenchWorkload&) = delete;
    BenchWorkload& operator=(const BenchWorkload&) = delete;

    std::filesystem::path folder;
};

// One line of figures, printf-style.
inline void print_figure(const char* format, auto... values) {
    char line[400];
    std::snprintf(line, sizeof line, format, values...);
    print_line(line);
}

inline double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The figures depend on how busy the machine is; the one-minute load average says so.
inline std::string load_average() {
    std::string one_minute;
    std::ifstream("/proc/loadavg") >> one_minute;
    return one_minute.empty() ? "unknown" : one_minute;
}

// What a peer script of bench/peers (ORVANE_BENCH_PEERS) reported: the seconds it took
// and what it did, or, when it did not run, why.
struct PeerFigure {
    std::optional<double> seconds;
    std::string remark;
};

inline std::string shell_quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the peer with Debian's interpreter, whose OpenCV and numpy scripts/setup installs.
// The peer's last line is "<seconds> <what it did>"; anything else, a failure included,
// leaves the benchmark running with the peer skipped.
inline PeerFigure run_peer(std::string_view script, const std::vector<std::string>& arguments) {
    constexpr const char* PYTHON = "/usr/bin/python3";
    if (::access(PYTHON, X_OK) != 0) return {std::nullopt, "python3 is not installed"};
    std::string command = std::string(PYTHON) + " " + shell_quoted(std::string(ORVANE_BENCH_PEERS "/").append(script));
    for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
    FILE* output = ::popen((command + " 2>&1").c_str(), "r");
    if (!output) return {std::nullopt, "python3 could not be started"};
    std::string text;
    char chunk[4096];
    while (std::size_t read = std::fread(chunk, 1, sizeof chunk, output)) text.append(chunk, read);
    int status = ::pclose(output);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::string last = text.substr(text.rfind('\n') + 1);
    char* end = nullptr;
    double seconds = std::strtod(last.c_str(), &end);
    if (status != 0 || end == last.c_str()) return {std::nullopt, last.empty() ? "it printed nothing" : last};
    return {seconds, std::string(end + (*end == ' ' ? 1 : 0))};
}

// Runs the benchmark; a failure prints "<name> benchmark failed: <reason>" and gives status 1.
template <class Run>
int run_benchmark(std::string_view name, Run run) {
    try {
        run();
        return 0;
    } catch (const std::exception& failure) {
        print_line(std::string(name) + " benchmark failed: " + failure.what());
        return 1;
    }
}

}  // namespace orvane::testing
