#pragma once
// The marks a photographer gives photos, each kind declared once: its name in requests,
// the photo record's member that holds it, the values it takes, whether the two files of
// a RAW+JPEG pair carry it alike, and the XMP property a sidecar keeps it in. Every change
// of marks, of one photo or of a thousand, is made by change_photos (photo_edits.cpp).
// A new kind of mark is a row of MARKS, its case in the change, and its sidecar property.
#include "failures.hpp"
#include "json/json.hpp"
#include "services/project/document_store.hpp"
#include "services/project/project_ref.hpp"

#include <array>
#include <stdexcept>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class MarkKind { Status, Rating, Album };

struct MarkDeclaration {
    MarkKind kind;
    // The kind's name in a change request.
    std::string_view name;
    // The photo record's member that holds it.
    std::string_view member;
    // What a change of it carries, as the API's descriptions say it.
    std::string_view values;
    // A change of either file of a RAW+JPEG pair is made to both, when pairing is on.
    bool pair_shares;
    // The XMP property a sidecar keeps it in.
    const char* xmp_property;
};

inline constexpr std::array<MarkDeclaration, 3> MARKS = {{
    {MarkKind::Status, "status", "status", "The new status, stored as sent (selected, ignored, pending).", true,
     "Xmp.digiKam.PickLabel"},
    {MarkKind::Rating, "rating", "rating", "Stars, 0 (none) to 5.", true, "Xmp.xmp.Rating"},
    {MarkKind::Album, "album", "albums", "The album's name; `action` says whether the photo goes in or out.", true,
     "Xmp.lr.hierarchicalSubject"},
}};

constexpr const MarkDeclaration& declaration_of(MarkKind kind) {
    for (const MarkDeclaration& mark : MARKS)
        if (mark.kind == kind) return mark;
    throw std::logic_error("a kind of mark without its declaration");
}

// The kind named `name`; nothing for a name no kind has.
const MarkDeclaration* mark_named(std::string_view name);

// The names of every kind, in MARKS order (a request's allowed values).
std::vector<std::string> mark_names();

// One change of one photo's mark.
struct MarkChange {
    std::string path;
    MarkKind kind = MarkKind::Status;
    // Status: the new status. Album: the album's name.
    std::string text;
    // Rating: 0 to 5 stars (checked where the change is read).
    std::int64_t stars = 0;
    // Album: "add" files the photo in (the album made with its palette colour when new) and
    // selects it; "remove" takes it out; anything else only gives the photo an album list.
    std::string action = "add";
};

// The request names a photo the document does not hold.
struct UnregisteredPhoto : Failure {
    using Failure::Failure;
};

// What a change naming a photo the document does not hold does.
enum class UnknownPhoto {
    Fails,    // the whole change raises UnregisteredPhoto and nothing is written
    Skipped,  // that change is counted as skipped; the others are made
};

struct ChangeOptions {
    // Pairing of RAW+JPEG files is on (the settings' `pair_raw_jpeg`).
    bool pairs = false;
    UnknownPhoto unknown = UnknownPhoto::Skipped;
};

struct PhotosChanged {
    std::size_t updated = 0;
    std::size_t skipped = 0;
    // The revisions the change was made over and wrote.
    DocumentEdit edit;
    // Every photo the change reached, its pair's other file too, with its record as written.
    json::Object records;
};

// Makes the changes, in order, in one read, change and write of the project's document
// through the document store, under the project document lock, so that two changes made
// at the same moment are both kept. With `pairs` on, a change of a mark a pair shares is
// made to both files of the pair (photo_formats.hpp) in that same write. A path listed
// several times is changed each time and counted each time. A document without `photos`
// gets an empty one.
PhotosChanged change_photos(const ProjectRef& project, const std::vector<MarkChange>& changes,
                            ChangeOptions options = {});

}  // namespace orvane
