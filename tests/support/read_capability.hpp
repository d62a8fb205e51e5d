#pragma once
// Tests of files that cannot be read must run without the capabilities that let a process
// read any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): as root, a file with mode 000 is
// read like any other. A test that finds itself holding them runs itself again without.
#include <optional>
#include <string>

namespace orvane::testing {

// Whether this process may read files whatever their permission bits say.
bool reads_any_file();

// Runs the current test again in a new process of this executable, without those
// capabilities (through setpriv), and answers its exit status; nothing when setpriv
// cannot be started.
std::optional<int> rerun_without_read_capability();

}  // namespace orvane::testing
