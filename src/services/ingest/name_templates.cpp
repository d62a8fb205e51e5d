/*
 * Builds folder and file names from templates with tokens in braces. filled() copies literal text
 * as it stands, asks token_value() for each token and cleans the value before adding it, so only
 * the template itself can create folder levels. check_templates() runs both templates against a
 * sample shot, so that a bad token raises an error before real files are named.
 */
#include "services/ingest/name_templates.hpp"

#include "failures.hpp"
#include "services/path_exists.hpp"

#include <algorithm>
#include <optional>

namespace orvane {

namespace {

// Where a template is used: the sequence tokens exist only for file names, so {seq} in a folder
// template is reported as unknown.
enum class Place { Folder, File };

std::string digits(long long value, std::size_t width) {
    std::string text = std::to_string(value);
    // Pads but never cuts: 7 at width 4 gives "0007", 12345 stays "12345".
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// "2024-05-01T14:03:22" -> its part at [offset, offset + length).
std::string time_part(const ShotFacts& shot, std::size_t offset, std::size_t length) {
    // A time too short for the part gives zeros, so a name keeps its length: "2024-05-01" alone
    // yields "00" for the hours.
    if (shot.local_time.size() < offset + length) return std::string(length, '0');
    return shot.local_time.substr(offset, length);
}

// The value of one token, or nothing when the token is not one of ours at that place.
std::optional<std::string> token_value(std::string_view token, const ShotFacts& shot, const NameTemplates& templates,
                                       Place place) {
    std::string year = time_part(shot, 0, 4), month = time_part(shot, 5, 2), day = time_part(shot, 8, 2);
    std::string hours = time_part(shot, 11, 2), minutes = time_part(shot, 14, 2), seconds = time_part(shot, 17, 2);
    // Case matters: MM is the month and mm the minutes.
    if (token == "YYYY") return year;
    if (token == "MM") return month;
    if (token == "DD") return day;
    if (token == "hh") return hours;
    if (token == "mm") return minutes;
    if (token == "ss") return seconds;
    if (token == "YYYY-MM-DD") return year + "-" + month + "-" + day;
    if (token == "YYYYMMDD") return year + month + day;
    if (token == "HHMMSS") return hours + minutes + seconds;
    if (token == "job") return templates.job;
    if (token == "camera") return shot.camera.empty() ? std::string("camera") : shot.camera;
    if (token == "original") return shot.original;
    if (place == Place::File && token.starts_with("seq")) {
        if (token == "seq") return std::to_string(shot.sequence);
        std::string_view width = token.substr(3);
        // `width` still has its colon here, so one or two digits pass: "seq:4" and "seq:12" do,
        // "seq:" and "seq:123" do not. The limit also keeps stoi within range.
        if (width.size() < 2 || width[0] != ':' || width.size() > 3) return std::nullopt;
        width.remove_prefix(1);
        if (!std::all_of(width.begin(), width.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
        return digits(shot.sequence, static_cast<std::size_t>(std::stoi(std::string(width))));
    }
    return std::nullopt;
}

// A token's value may never add a folder level or a character a file system refuses.
std::string safe_value(std::string value) {
    // A job "A/B" becomes "A_B". The cast matters where char is signed: bytes of UTF-8 letters
    // would be negative and count as control characters.
    for (char& c : value)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 32)
            c = '_';
    if (value == "." || value == "..") return "_";
    return value;
}

std::string filled(std::string_view text, const ShotFacts& shot, const NameTemplates& templates, Place place,
                   std::string_view kind) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '{') {
            out += text[at++];
            continue;
        }
        std::size_t close = text.find('}', at);
        if (close == std::string_view::npos)
            throw InvalidValueError("The " + std::string(kind) + " template '" + std::string(text) +
                                    "' has a '{' that is never closed.");
        std::string_view token = text.substr(at + 1, close - at - 1);
        std::optional<std::string> value = token_value(token, shot, templates, place);
        if (!value)
            throw InvalidValueError("The " + std::string(kind) + " template '" + std::string(text) +
                                    "' has the unknown token {" + std::string(token) + "}.");
        out += safe_value(*value);
        // Continues behind the brace, so a value that itself contains braces is not expanded
        // again. "{YYYY}/{job}" with 2024 and "A/B" gives "2024/A_B".
        at = close + 1;
    }
    return out;
}

}  // namespace

void check_templates(const NameTemplates& templates) {
    ShotFacts sample{.original = "IMG_0001", .camera = "Camera", .local_time = "2024-05-01T14:03:22"};
    // Called only for the errors it raises; the result is not needed.
    folder_for(templates, sample);
    if (templates.file.empty()) throw InvalidValueError("The file name template is empty.");
    std::string base = base_name_for(templates, sample);
    // The sample takes the job text from the templates, so "{job}" with an empty job is caught
    // here as an empty name.
    if (base.empty() || base == "." || base == "..")
        throw InvalidValueError("The file name template '" + templates.file + "' gives no usable name.");
}

std::string folder_for(const NameTemplates& templates, const ShotFacts& shot) {
    std::string folder = filled(templates.folder, shot, templates, Place::Folder, "folder");
    while (folder.ends_with('/')) folder.pop_back();
    // Tested after filling and trimming, on the folder really used: "{YYYY}/{job}" with an empty
    // job has become "2024" by then.
    if (leads_outside(std::filesystem::path(folder)))
        throw InvalidValueError("The folder template '" + templates.folder + "' leads outside the destination.");
    return folder;
}

std::string base_name_for(const NameTemplates& templates, const ShotFacts& shot) {
    return filled(templates.file, shot, templates, Place::File, "file name");
}

std::string collision_name(std::string_view base, int clash) {
    if (clash <= 0) return std::string(base);
    // The plain name counts as the first, so letters start at b: clash 1 adds "b", 25 adds "z",
    // and 26 goes on with "-27".
    if (clash <= 25) return std::string(base) + static_cast<char>('a' + clash);
    return std::string(base) + "-" + std::to_string(clash + 1);
}

}  // namespace orvane
