#pragma once
// The file form of a value, for writing it out once. A project document's text runs to
// some 40 MB; written into fresh memory each time, a fifth of every write goes to the
// system zeroing new pages. So the text goes into one buffer the process keeps between
// writes, or, while another writer has that one, into a buffer of its own.
#include "json/json.hpp"

#include <mutex>
#include <string>
#include <string_view>

namespace orvane::json::detail {

// Writes to_file_text's form of `value` into `buffer`, which is made larger where the
// text needs it and otherwise keeps its size; answers the text, in `buffer`.
std::string_view write_file_text(const Value& value, std::string& buffer);

class FileText {
public:
    // Raises InvalidValueError like to_file_text.
    explicit FileText(const Value& value);

    std::string_view text() const { return text_; }

private:
    std::unique_lock<std::mutex> kept_;  // holds the kept buffer, when it was free
    std::string own_;
    std::string_view text_;
};

}  // namespace orvane::json::detail
