/*
 * Decodes the UTF-8 into ICU's UTF-16 string, lower-cases it there and encodes it again. With the
 * root locale "I" becomes "i" even on a Turkish system.
 */
#include "platform/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane::platform {

std::string unicode_lower_case(std::string_view utf8) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace orvane::platform
