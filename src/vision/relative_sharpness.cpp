#include "vision/relative_sharpness.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::vision {
namespace {

// The middle value; of an even count the lower of the two middle ones. At a change of
// scene a frame then has as many neighbours of its own scene as of the other, and the
// lower middle is its own scene's when that scene is the duller one, so its first frame
// is not taken for a blurred frame of the sharper scene.
double lower_median(std::vector<double> values) {
    std::size_t middle = (values.size() - 1) / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

}  // namespace

std::vector<Softness> soft_frames(const std::vector<TimedScore>& frames, int window, double fraction) {
    std::vector<Softness> calls(frames.size());
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(frames.size());
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const TimedScore& frame = frames[i];
        if (!(frame.score > 0)) continue;
        std::vector<double> around;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - window); j <= std::min(count - 1, i + window); ++j) {
            const TimedScore& other = frames[j];
            if (j != i && other.score > 0 && std::abs(other.seconds - frame.seconds) <= SOFT_SECONDS) {
                around.push_back(other.score);
            }
        }
        if (static_cast<int>(around.size()) < SOFT_MIN_NEIGHBOURS) continue;
        calls[i].neighbours = lower_median(std::move(around));
        calls[i].soft = frame.score < fraction * calls[i].neighbours;
    }
    return calls;
}

}  // namespace orvane::vision
