#include "services/sidecars/xmp_sidecar.hpp"

#include "services/exiv2/exiv2_toolkit.hpp"
#include "services/project/photo_marks.hpp"
#include "services/project/project_document.hpp"

#include <exiv2/exiv2.hpp>

#include <algorithm>

namespace orvane {
namespace {

constexpr const char* RATING = declaration_of(MarkKind::Rating).xmp_property;
constexpr const char* PICK_LABEL = declaration_of(MarkKind::Status).xmp_property;
constexpr const char* SUBJECT = "Xmp.dc.subject";
constexpr const char* HIERARCHICAL_SUBJECT = declaration_of(MarkKind::Album).xmp_property;
constexpr int REJECTED_RATING = -1;
constexpr int PICK_SELECTED = 3;
constexpr int PICK_REJECTED = 1;
constexpr int PICK_NONE = 0;

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

Exiv2::XmpData parsed(std::string_view text) {
    Exiv2::XmpData data;
    if (is_blank(text)) return data;
    bool failed = true;
    try {
        auto toolkit = reading_xmp();
        failed = Exiv2::XmpParser::decode(data, std::string(text)) != 0;
    } catch (const Exiv2::AnyError&) {
    }
    // Text that holds no XMP at all parses to nothing; writing over it would lose it.
    if (!failed && data.empty() && text.find("rdf:RDF") == std::string_view::npos) failed = true;
    if (failed) throw DamagedSidecar("The sidecar is not readable XMP.");
    return data;
}

std::vector<std::string> values_of(const Exiv2::XmpData& data, const char* key) {
    std::vector<std::string> values;
    auto found = data.findKey(Exiv2::XmpKey(key));
    if (found == data.end()) return values;
    for (long at = 0; at < found->count(); ++at) values.push_back(found->toString(at));
    return values;
}

void set_bag(Exiv2::XmpData& data, const char* key, const std::vector<std::string>& values) {
    Exiv2::XmpKey xmp_key(key);
    if (auto found = data.findKey(xmp_key); found != data.end()) data.erase(found);
    if (values.empty()) return;
    Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
    for (const std::string& value : values) bag.read(value);
    data.add(xmp_key, &bag);
}

bool has_album_root(const std::string& keyword) { return keyword.rfind(ALBUM_KEYWORD_ROOT, 0) == 0; }

// The leaf of a hierarchical keyword ("Places|Beach" -> "Beach"), which editors also list
// among the flat keywords.
std::string leaf_of(const std::string& keyword) { return keyword.substr(keyword.rfind('|') + 1); }

// The albums written before are known by their hierarchical keywords; only those leave the
// flat keywords, which other editors fill too, and not while another editor's hierarchical
// keyword still names the same word.
void merge_albums(Exiv2::XmpData& data, const std::vector<std::string>& albums) {
    std::vector<std::string> hierarchical = values_of(data, HIERARCHICAL_SUBJECT);
    std::vector<std::string> subject = values_of(data, SUBJECT);
    std::vector<std::string> kept_leaves;
    for (const std::string& keyword : hierarchical)
        if (!has_album_root(keyword)) kept_leaves.push_back(leaf_of(keyword));
    for (const std::string& keyword : hierarchical) {
        if (!has_album_root(keyword)) continue;
        std::string album = keyword.substr(ALBUM_KEYWORD_ROOT.size());
        if (std::find(kept_leaves.begin(), kept_leaves.end(), album) != kept_leaves.end()) continue;
        subject.erase(std::remove(subject.begin(), subject.end(), album), subject.end());
    }
    std::erase_if(hierarchical, has_album_root);
    for (const std::string& album : albums) {
        if (std::find(subject.begin(), subject.end(), album) == subject.end()) subject.push_back(album);
        hierarchical.push_back(std::string(ALBUM_KEYWORD_ROOT) + album);
    }
    set_bag(data, SUBJECT, subject);
    set_bag(data, HIERARCHICAL_SUBJECT, hierarchical);
}

int pick_label(std::string_view status) {
    if (status == "selected") return PICK_SELECTED;
    if (status == "ignored") return PICK_REJECTED;
    return PICK_NONE;
}

std::optional<long> number_of(const Exiv2::XmpData& data, const char* key) {
    auto found = data.findKey(Exiv2::XmpKey(key));
    if (found == data.end()) return std::nullopt;
    try {
        return std::stol(found->toString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string merged_sidecar(std::string_view existing, const SidecarMarks& marks) {
    Exiv2::XmpData data = parsed(existing);
    data[RATING] = std::to_string(marks.status == "ignored" ? REJECTED_RATING : marks.rating);
    data[PICK_LABEL] = std::to_string(pick_label(marks.status));
    merge_albums(data, marks.albums);
    std::string text;
    auto toolkit = writing_xmp();
    if (Exiv2::XmpParser::encode(text, data, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) != 0)
        throw DamagedSidecar("The sidecar's properties could not be written back as XMP.");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text;
}

SidecarReading read_sidecar_text(std::string_view text) {
    Exiv2::XmpData data = parsed(text);
    SidecarReading reading;
    std::optional<long> rating = number_of(data, RATING);
    std::optional<long> pick = number_of(data, PICK_LABEL);
    if (rating && *rating >= 0 && *rating <= MAX_RATING) reading.rating = static_cast<int>(*rating);
    if (pick == PICK_SELECTED) reading.status = "selected";
    if (rating == REJECTED_RATING || pick == PICK_REJECTED) reading.status = "ignored";
    std::vector<std::string> albums;
    for (const std::string& keyword : values_of(data, HIERARCHICAL_SUBJECT))
        if (has_album_root(keyword)) albums.push_back(keyword.substr(ALBUM_KEYWORD_ROOT.size()));
    if (!albums.empty()) reading.albums = std::move(albums);
    return reading;
}

}  // namespace orvane
