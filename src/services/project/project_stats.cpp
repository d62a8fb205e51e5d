#include "services/project/project_stats.hpp"

#include "platform/bytes.hpp"
#include "services/photo_formats.hpp"
#include "services/project/project_document.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <vector>

namespace orvane {
namespace {

using boost::json::error_code;
using boost::json::string_view;

const char* find_text(const char* from, const char* end, std::string_view needle) {
    // glibc's memmem is several times faster than a generic searcher on these short needles.
    return platform::find_bytes(from, end, needle);
}

struct StatusCounts {
    std::int64_t selected = 0;
    std::int64_t ignored = 0;
    std::int64_t pending = 0;
};

// Counts `<q>status<q>: <q><word><q>` for the three words in one pass over the text: each
// occurrence of the common prefix is followed by at most one of them. Each word's
// matches are counted without overlap, as separate searches for each whole text would.
void count_statuses(std::string_view text, char quote, StatusCounts& counts) {
    const std::string prefix = std::string(1, quote) + "status" + quote + ": " + quote;
    struct Word {
        std::string text;
        std::int64_t* count;
        const char* counted_until;
    };
    std::array<Word, 3> words{{{std::string("selected") + quote, &counts.selected, text.data()},
                               {std::string("ignored") + quote, &counts.ignored, text.data()},
                               {std::string("pending") + quote, &counts.pending, text.data()}}};
    const char* end = text.data() + text.size();
    for (const char* found = find_text(text.data(), end, prefix); found; found = find_text(found + 1, end, prefix)) {
        std::string_view after(found + prefix.size(), static_cast<std::size_t>(end - found - prefix.size()));
        for (Word& word : words) {
            if (!after.starts_with(word.text) || found < word.counted_until) continue;
            ++*word.count;
            word.counted_until = after.data() + word.text.size();
        }
    }
}

// Builds only the top-level entries the statistics use (project_name, source_directory,
// albums) and checks the rest without building it, so the photo records cost neither
// allocations nor their release. Keys one level down exist only when the document is an
// object.
// What the statistics need of one photo record, to count the RAW file of a RAW+JPEG pair
// out again: it is one photo with its JPEG, which is counted.
struct PhotoBrief {
    std::string path;
    std::string status;
    std::vector<std::string> albums;
    bool audited = false;
};

// Reads the photo records' paths, statuses, album names and audit marks on the way, without
// building the records: keys two levels down under "photos", and the entries of each record.
struct PhotoBriefs {
    std::vector<PhotoBrief> photos;
    bool inside = false;  // the current top-level entry is "photos"
    std::string entry;    // the current entry of the current record
    std::string text;     // a key or string arriving in parts

    void key(std::size_t depth, string_view part) {
        text.append(part.data(), part.size());
        if (inside && depth == 2) photos.push_back({std::move(text)});
        if (inside && depth == 3) entry = std::move(text);
        if (inside && depth == 4 && entry == "metrics" && text == "has_face" && !photos.empty())
            photos.back().audited = true;
        text.clear();
    }
    void string(std::size_t depth, string_view part) {
        text.append(part.data(), part.size());
        if (inside && !photos.empty()) {
            if (depth == 3 && entry == "status") photos.back().status = text;
            if (depth == 4 && entry == "albums") photos.back().albums.push_back(text);
        }
        text.clear();
    }
};

struct SummaryBuilder {
    static constexpr std::size_t max_object_size = json::Object::max_size();
    static constexpr std::size_t max_array_size = json::Array::max_size();
    static constexpr std::size_t max_key_size = json::String::max_size();
    static constexpr std::size_t max_string_size = json::String::max_size();

    boost::json::value_stack stack;
    json::Object summary;
    PhotoBriefs briefs;
    std::size_t depth = 0;  // containers open
    std::string key;        // the current top-level key, arriving in parts
    bool wanted = false;    // the value of the current top-level key is being built

    // The wanted value is whole once the parser is back among the top-level entries.
    void complete_if_whole() {
        if (!wanted || depth != 1) return;
        summary[key] = stack.release();
        wanted = false;
        key.clear();
    }
    template <class Push>
    bool scalar(Push&& push) {
        if (wanted) {
            push();
            complete_if_whole();
        }
        return true;
    }

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool open_container() {
        ++depth;
        return true;
    }
    template <class Push>
    bool close_container(Push&& push) {
        if (wanted) push();
        --depth;
        complete_if_whole();
        return true;
    }

    bool on_object_begin(error_code&) { return open_container(); }
    bool on_object_end(std::size_t size, error_code&) {
        return close_container([&] { stack.push_object(size); });
    }
    bool on_array_begin(error_code&) { return open_container(); }
    bool on_array_end(std::size_t size, error_code&) {
        return close_container([&] { stack.push_array(size); });
    }
    bool on_key_part(string_view part, std::size_t, error_code&) {
        if (wanted) {
            stack.push_chars(part);
        } else if (depth == 1) {
            key.append(part.data(), part.size());
        } else {
            briefs.text.append(part.data(), part.size());
        }
        return true;
    }
    bool on_key(string_view part, std::size_t, error_code&) {
        if (wanted) {
            stack.push_key(part);
        } else if (depth == 1) {
            key.append(part.data(), part.size());
            briefs.inside = key == "photos";
            wanted = key == "project_name" || key == "source_directory" || key == "albums";
            if (wanted) {
                stack.reset();
            } else {
                key.clear();
            }
        } else {
            briefs.key(depth, part);
        }
        return true;
    }
    bool on_string_part(string_view part, std::size_t, error_code&) {
        if (wanted) stack.push_chars(part);
        else briefs.text.append(part.data(), part.size());
        return true;
    }
    bool on_string(string_view text, std::size_t, error_code&) {
        if (!wanted) briefs.string(depth, text);
        return scalar([&] { stack.push_string(text); });
    }
    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(std::int64_t number, string_view, error_code&) {
        return scalar([&] { stack.push_int64(number); });
    }
    bool on_uint64(std::uint64_t number, string_view, error_code&) {
        return scalar([&] { stack.push_uint64(number); });
    }
    bool on_double(double number, string_view literal, error_code&) {
        // The correctly rounded value, as the project's own reader gives it.
        std::from_chars(literal.data(), literal.data() + literal.size(), number);
        return scalar([&] { stack.push_double(number); });
    }
    bool on_bool(bool flag, error_code&) {
        return scalar([&] { stack.push_bool(flag); });
    }
    bool on_null(error_code&) {
        return scalar([&] { stack.push_null(); });
    }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }
};

struct DocumentSummary {
    json::Object entries;
    std::vector<PhotoBrief> photos;
};

std::vector<PhotoBrief> briefs_of(const json::Value* photos) {
    std::vector<PhotoBrief> briefs;
    if (!photos || !photos->is_object()) return briefs;
    for (const auto& [path, record] : photos->get_object()) {
        PhotoBrief& brief = briefs.emplace_back(PhotoBrief{std::string(path)});
        const json::Object* fields = record.if_object();
        if (!fields) continue;
        if (const json::Value* status = fields->if_contains("status"); status && status->is_string())
            brief.status = status->get_string();
        if (const json::Value* albums = fields->if_contains("albums"); albums && albums->is_array())
            for (const json::Value& name : albums->get_array())
                if (name.is_string()) brief.albums.emplace_back(name.get_string());
        const json::Value* metrics = fields->if_contains("metrics");
        brief.audited = metrics && metrics->is_object() && metrics->get_object().contains("has_face");
    }
    return briefs;
}

// The summary entries of the document and its photos' briefs. Texts the quick reader
// refuses (NaN and Infinity, bytes that are not UTF-8, text that is not JSON) go to the
// project's full reader, which accepts the first and raises for the others.
DocumentSummary document_summary(std::string_view text) {
    boost::json::basic_parser<SummaryBuilder> parser(boost::json::parse_options{});
    error_code failure;
    std::size_t used = parser.write_some(false, text.data(), text.size(), failure);
    if (!failure && used == text.size())
        return DocumentSummary{std::move(parser.handler().summary), std::move(parser.handler().briefs.photos)};
    json::Value parsed = json::parse(text);
    DocumentSummary summary;
    if (!parsed.is_object()) return summary;
    for (const char* key : {"project_name", "source_directory", "albums"})
        if (const json::Value* value = parsed.get_object().if_contains(key)) summary.entries[key] = *value;
    summary.photos = briefs_of(parsed.get_object().if_contains("photos"));
    return summary;
}

// The RAW files of RAW+JPEG pairs, each counted once with its JPEG: counts that took them
// in (status, albums, audit) are taken down again.
std::size_t count_pairs_once(const std::vector<PhotoBrief>& photos, StatusCounts& counts, json::Array& albums,
                             std::int64_t& audited) {
    std::vector<std::string> paths;
    for (const PhotoBrief& photo : photos) paths.push_back(photo.path);
    std::map<std::string, std::string> pairs = raw_jpeg_pairs(paths);
    for (const PhotoBrief& photo : photos) {
        if (!pairs.contains(photo.path)) continue;
        if (photo.status == "selected") --counts.selected;
        if (photo.status == "ignored") --counts.ignored;
        if (photo.status == "pending") --counts.pending;
        if (photo.audited) --audited;
        for (const std::string& name : photo.albums)
            for (json::Value& entry : albums)
                if (entry.get_object().at("name").get_string() == name) {
                    std::int64_t& count = entry.get_object().at("count").as_int64();
                    count = std::max<std::int64_t>(0, count - 1);
                }
    }
    return pairs.size();
}

std::string folder_own_name(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    std::size_t slash = folder.rfind('/');
    return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

// The quoted name occurs once as the album map's key and once in each member photo's
// album list.
json::Object album_entry(std::string_view text, const boost::json::key_value_pair& album) {
    std::string quoted = "\"" + std::string(album.key()) + "\"";
    std::size_t count = count_occurrences(text, quoted);
    const json::Object* record = album.value().if_object();
    const json::Value* color = record ? record->if_contains("color") : nullptr;
    return json::Object{
        {"name", album.key()},
        {"color", color ? *color : json::Value(album_color(0))},
        {"count", static_cast<std::int64_t>(count > 0 ? count - 1 : 0)},
    };
}

}  // namespace

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
    if (needle.empty()) return text.size() + 1;
    const char* end = text.data() + text.size();
    std::size_t count = 0;
    for (const char* found = find_text(text.data(), end, needle); found;
         found = find_text(found + needle.size(), end, needle))
        ++count;
    return count;
}

json::Object project_statistics(std::string_view text, std::string_view source_directory, bool pair_raw_jpeg) {
    StatusCounts counts;
    count_statuses(text, '"', counts);
    count_statuses(text, '\'', counts);
    // An audit writes `has_face` into every photo it measured, and nothing else does.
    auto audited = static_cast<std::int64_t>(count_occurrences(text, "\"has_face\": "));

    json::Object answer;
    answer["project_name"] = folder_own_name(source_directory);
    answer["source_directory"] = source_directory;
    json::Array albums;
    DocumentSummary summary = document_summary(text);
    json::Object& entries = summary.entries;
    if (json::Value* name = entries.if_contains("project_name")) answer["project_name"] = std::move(*name);
    if (json::Value* folder = entries.if_contains("source_directory")) answer["source_directory"] = std::move(*folder);
    const json::Value* album_map = entries.if_contains("albums");
    if (album_map && album_map->is_object())
        for (const auto& album : album_map->get_object()) albums.push_back(album_entry(text, album));
    std::size_t pairs = pair_raw_jpeg ? count_pairs_once(summary.photos, counts, albums, audited) : 0;
    if (albums.empty())
        albums.push_back(
            json::Object{{"name", DEFAULT_ALBUM_NAME}, {"color", album_color(0)}, {"count", counts.selected}});

    answer["total"] = counts.selected + counts.ignored + counts.pending;
    answer["selected"] = counts.selected;
    answer["ignored"] = counts.ignored;
    answer["pending"] = counts.pending;
    answer["album_counts"] = std::move(albums);
    answer["audited"] = audited;
    if (pairs > 0) answer["pairs"] = static_cast<std::int64_t>(pairs);  // present only then
    return answer;
}

}  // namespace orvane
