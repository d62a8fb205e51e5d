#include "services/exiv2/exiv2_toolkit.hpp"

#include <exiv2/exiv2.hpp>

namespace orvane {
namespace {

// Exiv2's own lock around namespace registrations; it may take it again while holding it.
std::recursive_mutex registration_lock;

void lock_registrations(void*, bool lock) {
    if (lock) registration_lock.lock();
    else registration_lock.unlock();
}

std::shared_mutex toolkit_use;

}  // namespace

void start_exiv2() {
    static std::once_flag started;
    std::call_once(started, [] {
        // Its warnings about odd maker notes and packets mean nothing to anyone at a console.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lock_registrations, nullptr);
        Exiv2::enableBMFF(true);
    });
}

std::shared_lock<std::shared_mutex> reading_xmp() {
    start_exiv2();
    return std::shared_lock(toolkit_use);
}

std::unique_lock<std::shared_mutex> writing_xmp() {
    start_exiv2();
    return std::unique_lock(toolkit_use);
}

}  // namespace orvane
