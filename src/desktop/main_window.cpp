#include "desktop/main_window.hpp"

#include "desktop/close_confirmation.hpp"
#include "desktop/window.hpp"

namespace orvane::desktop {

void run_main_window(const std::string& url) {
    Window window(WindowOptions{
        .title = "Orvane",
        .url = url,
        .width = 1280,
        .height = 800,
        .min_width = 1024,
        .min_height = 768,
        .maximized = true,
    });
    window.add_closing_handler([&window] { return on_closing(window); });
    window.run();
}

}  // namespace orvane::desktop
