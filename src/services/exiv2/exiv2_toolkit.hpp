#pragma once
// Exiv2 keeps process-wide state: its XMP toolkit, and the table of XMP namespaces it
// fills as it parses packets that name new ones. The toolkit must be started once, by one
// thread, with a lock that Exiv2 then takes around every registration of a namespace;
// started without one (as Exiv2 does by itself on the first packet it meets), parsing on
// several threads at once corrupts its tables. Writing XMP text walks that table with no
// lock at all, so no parse may run meanwhile: parses share the toolkit, writes hold it
// alone.
#include <mutex>
#include <shared_mutex>

namespace orvane {

// Starts Exiv2 for this process, once; every use of Exiv2 calls it first.
void start_exiv2();

// Held around each parse of XMP, a photo's metadata read included.
std::shared_lock<std::shared_mutex> reading_xmp();

// Held around each writing of XMP text.
std::unique_lock<std::shared_mutex> writing_xmp();

}  // namespace orvane
