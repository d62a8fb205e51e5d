/*
 * Records a person's burst corrections in the photo records and lays them over newly computed
 * groups. correct_burst runs apply inside a document edit, and apply pins whole bursts by giving
 * all their members a `burst_fix` with one fresh id. Later apply_burst_corrections gathers those
 * records by id and puts the pinned bursts among the computed ones, while chosen_best_shot looks
 * for the member marked best. The two sides meet only in the records, so fix_of must read the same
 * keys that pin_group writes.
 */
#include "services/analysis/burst_corrections.hpp"

#include "failures.hpp"
#include "services/photo_formats.hpp"
#include "services/project/photo_marks.hpp"
#include "services/project/project_document.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace {

constexpr std::string_view BURST_FIX = "burst_fix";

struct Fixed {
    std::string group;
    std::int64_t at = 0;
    bool best = false;
};

// Only a text `group` makes a correction. A missing or mistyped `at` counts as place 0 and `best`
// as false, so a damaged record still keeps its photo in its burst.
std::optional<Fixed> fix_of(const json::Value& record) {
    const json::Object* photo = record.if_object();
    const json::Value* fix = photo ? photo->if_contains(BURST_FIX) : nullptr;
    if (!fix || !fix->is_object()) return std::nullopt;
    const json::Value* group = fix->get_object().if_contains("group");
    if (!group || !group->is_string()) return std::nullopt;
    const json::Value* at = fix->get_object().if_contains("at");
    const json::Value* best = fix->get_object().if_contains("best");
    return Fixed{std::string(group->get_string()), at && at->is_int64() ? at->get_int64() : 0,
                 best && best->is_bool() && best->get_bool()};
}

// Corrected bursts by id, their members in their places.
std::map<std::string, std::vector<std::string>> corrected_groups(const json::Object& photos) {
    std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> placed;
    for (const auto& entry : photos)
        if (auto fix = fix_of(entry.value())) placed[fix->group].emplace_back(fix->at, std::string(entry.key()));
    std::map<std::string, std::vector<std::string>> groups;
    for (auto& [id, members] : placed) {
        // Stable, so members with the same place, such as several that fell back to 0, stay in the
        // order they were read.
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& member : members) groups[id].push_back(std::move(member.second));
    }
    return groups;
}

// Sixteen hex digits of a random 64-bit number, lowest digit first: 0x1f gives "f1" and fourteen
// zeros. Each thread has its own generator, so no lock is needed.
std::string new_group_id() {
    static thread_local std::mt19937_64 numbers{std::random_device{}()};
    static const char* HEX = "0123456789abcdef";
    std::string id;
    for (std::uint64_t value = numbers(), k = 0; k < 16; ++k, value >>= 4) id += HEX[value & 15];
    return id;
}

// The photos with, under pairing, each JPEG's RAW half right after it.
std::vector<std::string> with_raw_halves(const std::vector<std::string>& paths, const json::Object& photos, bool pairs) {
    std::vector<std::string> all;
    for (const std::string& path : paths) {
        if (!photos.contains(path)) throw UnregisteredPhoto("Photo '" + path + "' is not registered in this project.");
        all.push_back(path);
        if (!pairs) continue;
        std::optional<std::string> partner = pair_partner(photos, path);
        // A partner already in the list keeps its own place and is not added twice.
        if (partner && std::find(paths.begin(), paths.end(), *partner) == paths.end()) all.push_back(*partner);
    }
    return all;
}

// Pins the photos as one corrected burst, in this order.
void pin_group(json::Object& photos, const std::vector<std::string>& members, const std::string& best = {}) {
    std::string id = new_group_id();
    for (std::size_t at = 0; at < members.size(); ++at) {
        json::Object& record = photos.at(members[at]).as_object();
        // Replaces the whole earlier correction, so a photo pinned again leaves its former burst
        // and belongs to one burst at a time.
        record[BURST_FIX] = json::Object{{"group", id}, {"at", static_cast<std::int64_t>(at)}, {"best", members[at] == best}};
    }
}

// Also serves as the check that the photo belongs to the burst sent with it.
std::size_t position_in(const std::vector<std::string>& group, const std::string& photo) {
    auto found = std::find(group.begin(), group.end(), photo);
    if (found == group.end()) throw InvalidValueError("Photo '" + photo + "' is not in the burst named with it.");
    return static_cast<std::size_t>(found - group.begin());
}

// Needs pin_group to have run on the same members, since as_object throws where no `burst_fix`
// object exists. The mark goes into the metrics and the correction alike, on both halves of a
// pair, and is cleared on the other members.
void make_best(json::Object& photos, const std::vector<std::string>& members, const std::optional<std::string>& partner,
               const std::string& best) {
    for (const std::string& member : members) {
        bool is_best = member == best || (partner && member == *partner);
        metrics_of(photos.at(member).as_object())["is_best_shot"] = is_best;
        photos.at(member).as_object()[BURST_FIX].as_object()["best"] = is_best;
    }
}

void apply(json::Object& photos, const BurstCorrection& correction, bool pairs) {
    std::size_t at = position_in(correction.group, correction.photo);
    // Throws for an unregistered photo of the burst before any record has been changed.
    std::vector<std::string> group = with_raw_halves(correction.group, photos, pairs);
    switch (correction.fix) {
    case BurstFix::Split: {
        // A split at the first photo would leave the part before it empty.
        if (at == 0) throw InvalidValueError("A burst is split before one of its photos after the first.");
        std::vector<std::string> before(correction.group.begin(), correction.group.begin() + at);
        // The named photo starts the second part: a, b, c, d split at c gives a, b and c, d. A
        // part of a single photo is pinned too, which is what keeps it out of later bursts.
        std::vector<std::string> after(correction.group.begin() + at, correction.group.end());
        pin_group(photos, with_raw_halves(before, photos, pairs));
        pin_group(photos, with_raw_halves(after, photos, pairs));
        return;
    }
    case BurstFix::Join: {
        if (at != 0 || correction.previous.empty())
            throw InvalidValueError("Only the first photo of a burst joins the burst before it.");
        std::vector<std::string> joined = correction.previous;
        joined.push_back(correction.photo);
        // Both bursts are pinned anew: c, d, e joined to a, b gives a, b, c and d, e. If the photo
        // was alone in its burst, the rest is empty and pins nothing.
        std::vector<std::string> rest(correction.group.begin() + 1, correction.group.end());
        pin_group(photos, with_raw_halves(joined, photos, pairs));
        pin_group(photos, with_raw_halves(rest, photos, pairs));
        return;
    }
    case BurstFix::Best:
        pin_group(photos, group);
        // Comes after the pinning, which writes a new `burst_fix` for each member and would wipe
        // the choice.
        make_best(photos, group, pairs ? pair_partner(photos, correction.photo) : std::nullopt, correction.photo);
        return;
    }
}

}  // namespace

// With a, b, c and d, e computed and c, d corrected into one burst, the result is c, d and then a,
// b; e is left alone and dropped.
BurstGroups apply_burst_corrections(BurstGroups groups, const json::Object& photos) {
    std::map<std::string, std::vector<std::string>> corrected = corrected_groups(photos);
    if (corrected.empty()) return groups;
    std::unordered_map<std::string, std::string> group_of;
    for (const auto& [id, members] : corrected)
        for (const std::string& member : members) group_of[member] = id;
    BurstGroups result;
    std::unordered_set<std::string> placed;
    auto place = [&](const std::string& id) {
        // A corrected burst can draw from several computed groups, so only the first call for its
        // id adds it.
        if (!placed.insert(id).second) return;
        // A photo pinned alone forms no burst, but it has already left its computed group.
        if (corrected[id].size() >= 2) result.push_back(corrected[id]);
    };
    for (const auto& group : groups) {
        std::vector<std::string> left;
        for (const std::string& member : group) {
            auto fixed = group_of.find(member);
            if (fixed == group_of.end()) left.push_back(member);
            else place(fixed->second);
        }
        // Added after the loop over the members, so corrected bursts drawn from this group come
        // before what is left of it.
        if (left.size() >= 2) result.push_back(std::move(left));
    }
    // Picks up corrected bursts whose photos appeared in no computed group, in the order of their
    // ids.
    for (const auto& [id, members] : corrected) place(id);
    return result;
}

// Both halves of a pair can carry the mark, so the first in the group's order is returned. Members
// the document lacks are skipped.
std::optional<std::string> chosen_best_shot(const std::vector<std::string>& group, const json::Object& photos) {
    for (const std::string& member : group) {
        const json::Value* record = photos.if_contains(member);
        if (!record) continue;
        auto fix = fix_of(*record);
        if (fix && fix->best) return member;
    }
    return std::nullopt;
}

DocumentEdit correct_burst(const ProjectRef& project, const BurstCorrection& correction, bool pairs) {
    return edit_document(project.file, [&](json::Object& document) {
        json::Value* photos = document.if_contains("photos");
        // Checked before apply runs, so a document without usable photos is refused with nothing
        // changed in it.
        if (!photos || !photos->is_object()) throw TypeFailure("The project document's 'photos' is not an object.");
        apply(photos->get_object(), correction, pairs);
    });
}

}  // namespace orvane
