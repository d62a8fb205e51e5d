#include "services/text_case.hpp"

#include "platform/text_case.hpp"

#include <algorithm>

namespace orvane {

std::string lower_case(std::string_view text) {
    // ASCII text needs no case tables; paths usually are ASCII.
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return platform::unicode_lower_case(text);
}

}  // namespace orvane
