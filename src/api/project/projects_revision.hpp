#pragma once
// A stored record's revision on the wire (a project document's, the global settings'):
// the answers that read or write the record carry it as a strong entity tag, and a save
// names the revision it was made from in If-Match.
#include "http/message.hpp"
#include "services/project/document_store.hpp"

#include <optional>
#include <string_view>

namespace orvane::api {

// Sets `ETag: "<revision>"`; an empty revision sets nothing.
void set_revision_tag(http::Response& answer, std::string_view revision);

// The answer of a photo change: the new revision as `ETag`, and the revision it was made
// over, tagged the same way, as `X-Orvane-Previous-Revision`. The change itself is never
// refused for the document having moved on (a mark concerns one photo), so the page
// decides: it takes the new revision only when the previous one is the one it holds.
void set_edit_tags(http::Response& answer, const DocumentEdit& edit);

// The save's condition from its If-Match header: nothing without the header. Weak tags
// never match (a save needs the very revision). A header that is not a list of entity
// tags answers 400.
std::optional<RevisionCondition> revision_condition(const http::Request& request);

}  // namespace orvane::api
