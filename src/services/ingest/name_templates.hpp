#pragma once
// The photographer's naming: a sub-folder template and a file name template filled from a
// shot's capture time, camera, original name and place in the ingest.
//
// Tokens: {YYYY} {MM} {DD} {hh} {mm} {ss}, {YYYY-MM-DD}, {YYYYMMDD}, {HHMMSS}, {job} (the
// job code), {camera} (the body's model), {original} (the file's name on the card without
// its extension) and, in file names only, {seq:N} (the shot's number in the ingest, from
// the start number, N digits at least).
#include <string>
#include <string_view>

namespace orvane {

struct ShotFacts {
    std::string original;  // the card's base name, "IMG_0042"
    std::string camera;    // "Canon EOS R5"; "" when the file names none
    // The capture time as the camera's clock showed it ("2024-05-01T14:03:22"), or the
    // file's local modification time when the file holds none.
    std::string local_time;
    long long sequence = 1;
};

struct NameTemplates {
    std::string folder = "{YYYY}/{YYYY-MM-DD}";
    std::string file = "{original}";
    std::string job;
};

// Raises InvalidValueError naming the template and the token for an unknown or misplaced
// token, an unclosed brace, an empty file template, or a folder that would lead outside
// the destination.
void check_templates(const NameTemplates& templates);

// The relative sub-folder ("2024/2024-05-01 Wedding"); empty for an empty template.
std::string folder_for(const NameTemplates& templates, const ShotFacts& shot);

// The base name without extension ("20240501-140322"). A value that would be a path
// separator or a character file systems refuse becomes "_".
std::string base_name_for(const NameTemplates& templates, const ShotFacts& shot);

// The base name a later shot takes when `base` is already held by another file:
// "b" for the second, "c" for the third, up to "z", then "-27", "-28", ...
std::string collision_name(std::string_view base, int clash);

}  // namespace orvane
