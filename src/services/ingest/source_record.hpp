#pragma once
// What was ingested from one source, kept across runs: for each card file (name, size,
// capture time) its digest and where a verified copy of it lies. A second ingest of the
// same card copies only what is not there yet, and an ingest cut short resumes from it.
//
// The record is a journal, one JSON line per verified copy, appended as soon as the copy
// has its final name: a run killed at any moment loses at most the line being written,
// whose copy the next run finds in place by its content.
#include "services/ingest/card_shots.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace orvane {

class SourceRecord {
public:
    // <folder>/source_<md5 of the source's normalised path>.jsonl, read now when it exists.
    SourceRecord(const std::filesystem::path& folder, const std::filesystem::path& source);
    ~SourceRecord();
    SourceRecord(const SourceRecord&) = delete;
    SourceRecord& operator=(const SourceRecord&) = delete;

    // Whether a verified copy of the file lies in `destination` (a normalised path).
    bool verified_in(const CardFile& file, const std::string& capture_time, const std::string& destination) const;

    // How many of the source's files have a verified copy in `destination`.
    std::size_t verified_count(const std::string& destination) const;

    // Appends the verified copy. Raises IoError when the record cannot be written.
    void add(const CardFile& file, const std::string& capture_time, const std::string& hash,
             const std::string& destination, const std::filesystem::path& target);

    const std::filesystem::path& file() const { return file_; }

private:
    static std::string identity(const std::string& relative, std::uintmax_t size, const std::string& capture_time);

    std::filesystem::path file_;
    int descriptor_ = -1;
    std::map<std::string, std::set<std::string>> verified_;  // identity -> destinations
};

}  // namespace orvane
