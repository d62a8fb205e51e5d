#pragma once
// What a whole-record save requires of the stored record's current revision, for every
// store that refuses to replace changes its writer has not seen (project documents, the
// global settings).
#include "failures.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct RevisionCondition {
    bool any = false;                    // whatever the revision, so long as the record exists
    std::vector<std::string> revisions;  // or one of these
};

// The stored record has moved on from every revision the save names.
struct RevisionConflict : Failure {
    using Failure::Failure;
};

// Whether `current` (nothing when there is no stored record) meets `condition`.
bool meets(const RevisionCondition& condition, const std::optional<std::string>& current);

}  // namespace orvane
