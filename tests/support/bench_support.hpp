#pragma once
// Small pieces every benchmark needs: a workload folder that is removed however the
// benchmark ends, the median of its timed rounds, and its main function's frame.
#include "console.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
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
