#pragma once

#include <string>

namespace orvane::desktop {

// Opens Orvane's window on `url`, a page of the server's own origin, asks before closing
// while a project is open, and returns when the window has closed. Needs
// display_available().
void run_main_window(const std::string& url);

}  // namespace orvane::desktop
