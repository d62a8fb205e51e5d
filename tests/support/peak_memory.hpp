#pragma once
// The peak resident memory of this process, for tests that show a large thing was never
// held in memory.

namespace orvane::testing {

// The peak resident memory (VmHWM) in KiB, and its reset to the current use.
long long peak_resident_kib();
void reset_peak_resident();

}  // namespace orvane::testing
