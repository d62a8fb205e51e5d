/*
 * Looks marks up by name in the MARKS table and lists their names.
 */
#include "services/project/photo_marks.hpp"

#include <algorithm>

namespace orvane {

// The pointer leads into the constexpr MARKS table, so it stays valid for the whole run.
const MarkDeclaration* mark_named(std::string_view name) {
    auto found = std::find_if(MARKS.begin(), MARKS.end(), [name](const MarkDeclaration& mark) { return mark.name == name; });
    return found == MARKS.end() ? nullptr : &*found;
}

std::vector<std::string> mark_names() {
    std::vector<std::string> names;
    for (const MarkDeclaration& mark : MARKS) names.emplace_back(mark.name);
    return names;
}

}  // namespace orvane
