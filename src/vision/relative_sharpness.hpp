#pragma once
// Soft frames: photos much less sharp than the ones taken just before and after them,
// within the same minute.
// An absolute sharpness threshold depends on the camera, the lens and the scene (a
// 24-megapixel frame shrunk to a thumbnail scores high even when it is visibly blurred);
// comparing a frame with its neighbours in capture order needs no tuning, since frames of
// one moment show much the same scene.
#include <vector>

namespace orvane::vision {

// Neighbours on each side that a frame is compared with, and the share of their median
// sharpness under which it is soft (measured on blurred and sharp frames of the same
// scenes: bench/soft_frames_bench.cpp and bench/SOFT_FRAMES.md).
inline constexpr int SOFT_WINDOW = 4;
inline constexpr double SOFT_FRACTION = 0.6;
// Fewer measured neighbours than this say too little about the scene. A scene shorter
// than the window, among sharper scenes of the same minute, can have its frames taken
// for soft ones.
inline constexpr int SOFT_MIN_NEIGHBOURS = 3;
// Photos taken further apart than this show another moment, and are no neighbours.
inline constexpr double SOFT_SECONDS = 60;

struct TimedScore {
    double score = 0;
    double seconds = 0;  // capture time, on any fixed scale
};

struct Softness {
    bool soft = false;
    // The median sharpness of the neighbours (of an even count, the lower middle value);
    // 0 when there were too few to compare with.
    double neighbours = 0;
};

// The softness of each frame of `frames`, given in capture order. Scores of 0 or less
// (nothing measured, or a flat frame) are compared with nothing and never soft.
std::vector<Softness> soft_frames(const std::vector<TimedScore>& frames, int window = SOFT_WINDOW,
                                  double fraction = SOFT_FRACTION);

}  // namespace orvane::vision
