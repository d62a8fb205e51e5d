#include "desktop/close_confirmation.hpp"

#include "config.hpp"
#include "console.hpp"
#include "services/project/settings_service.hpp"

#include <exception>
#include <string>

namespace orvane::desktop {

bool on_closing(Window& window) {
    try {
        SettingsService settings_service(config::paths().settings_file);
        std::optional<std::string> active = settings_service.get_settings().active_project_path;
        if (!active || active->empty()) return true;
        return window.confirm(CONFIRM_EXIT_TITLE, CONFIRM_EXIT_MESSAGE);
    } catch (const std::exception& failure) {
        print_line(std::string("Error during window close confirmation check: ") + failure.what());
        return true;
    }
}

}  // namespace orvane::desktop
