#pragma once
// The person's corrections of the burst grouping: a burst split at a photo, a photo joined
// to the burst before it, a different best shot. Each photo of a corrected burst keeps the
// correction in its record, `burst_fix` {"group": id, "at": place in the burst, "best":
// chosen as the best shot}, so it travels with the document through saves and survives
// every new grouping run: a corrected burst is never regrouped, its chosen best shot never
// re-scored, and photos pinned out of every burst stay out.
#include "json/json.hpp"
#include "services/project/document_store.hpp"
#include "services/project/project_ref.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

using BurstGroups = std::vector<std::vector<std::string>>;

// The computed groups with the corrections of `photos` laid over them: corrected photos leave
// the groups they were computed into, and each corrected burst of two or more photos takes
// the place of the first group it drew from (or comes last).
BurstGroups apply_burst_corrections(BurstGroups groups, const json::Object& photos);

// The best shot the person chose in the group, if any.
std::optional<std::string> chosen_best_shot(const std::vector<std::string>& group, const json::Object& photos);

enum class BurstFix { Split, Join, Best };

struct BurstCorrection {
    BurstFix fix = BurstFix::Best;
    std::string photo;                  // where the burst is split, the photo that joins, the best shot
    std::vector<std::string> group;     // the photo's burst as the person sees it, in order
    std::vector<std::string> previous;  // for a join: the burst before it
};

// Records the correction (with pairing on, a pair's RAW half follows its JPEG) and, for a
// chosen best shot, makes it the group's only `is_best_shot`. Raises InvalidValueError for
// a correction that does not fit its burst, UnregisteredPhoto for a photo the document lacks.
DocumentEdit correct_burst(const ProjectRef& project, const BurstCorrection& correction, bool pairs);

}  // namespace orvane
