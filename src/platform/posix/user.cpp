/*
 * Gives the real user id in decimal, such as "1000"; the effective user plays no part.
 */
#include "platform/user.hpp"

#include <unistd.h>

namespace orvane::platform {

std::string user_id() { return std::to_string(::getuid()); }

}  // namespace orvane::platform
