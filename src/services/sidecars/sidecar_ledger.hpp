#pragma once
// What Orvane last wrote to or read from each photo's sidecar: the sidecar files with
// their identity (device, inode, size, modification time) and the mark properties they
// held. A sidecar whose identity is no longer the one kept here was changed by another
// program; the properties tell what it changed.
//
// Kept beside the project file ("<project>.sidecars.json"), with a journal of the entries
// recorded since ("<project>.sidecars.journal", one line each, appended as each sidecar is
// written), so that a crash loses at most the line being written. `save` folds the
// journal into the file. The files are read on first use, and follow the project file
// when it moves (`move_to`).
#include "json/file_identity.hpp"
#include "services/sidecars/sidecar_marks.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace orvane {

struct SidecarSeen {
    std::map<std::string, json::FileIdentity> files;  // file name in the photo's folder -> identity
    SidecarProperties properties;
};

class SidecarLedger {
public:
    // The ledger of the project file, read with its journal when first used; a missing or
    // damaged one is empty.
    explicit SidecarLedger(const std::filesystem::path& project_file);

    const SidecarSeen* find(const std::string& photo);
    const std::map<std::string, SidecarSeen>& entries();
    // Entries recorded since the last save.
    std::size_t unsaved() const { return unsaved_; }
    // Keeps the entry and appends it to the journal (a failure to append is logged).
    void record(const std::string& photo, SidecarSeen seen);
    // Writes the file whole and empties the journal, when anything was recorded since the
    // last save. Raises IoError.
    void save();
    // The project file was moved to `project_file`: the ledger's files go beside it, and
    // are kept there from now on. Safe to call from any thread while the ledger is in use
    // (the entries stay as they are). A failure to move them is logged.
    void move_to(const std::filesystem::path& project_file);

private:
    // Reads the files, once; the caller holds files_mutex_.
    void load();

    // Guards the files' names and every read or write of them.
    std::mutex files_mutex_;
    std::filesystem::path file_;
    std::filesystem::path journal_;
    bool loaded_ = false;
    std::map<std::string, SidecarSeen> entries_;
    std::size_t unsaved_ = 0;
};

}  // namespace orvane
