#pragma once
// What is on the cards of one ingest: every photo file under each source (its DCIM folder
// when it has one, as a camera writes it, else the whole folder), grouped into shots (a
// RAW+JPEG pair is one shot, so both files keep one base name) and put in capture order.
#include "services/ingest/name_templates.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

struct CardFile {
    std::filesystem::path source;  // the source folder the file was found under
    std::string relative;          // from the source folder, forward slashes
    std::uintmax_t size = 0;
    std::string extension;         // as on the card, ".CR3"

    std::filesystem::path path() const { return source / relative; }
};

struct Shot {
    std::vector<CardFile> files;  // the JPEG first in a pair
    ShotFacts facts;              // sequence numbers count every shot of the cards, known or new
    double seconds = 0.0;         // capture time, for the order
};

// The shots of every source, numbered from `first_sequence` in capture order (ties by
// source and path). A source that is not a folder raises NotFoundError. Metadata is read
// over all processors.
std::vector<Shot> card_shots(const std::vector<std::filesystem::path>& sources, long long first_sequence);

}  // namespace orvane
