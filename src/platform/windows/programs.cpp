#include "platform/programs.hpp"

#include <process.h>

namespace orvane::platform {

// _spawnvp joins the arguments into one command line itself, so each is quoted here.
int run_program(const std::vector<std::string>& arguments) {
    std::vector<std::string> quoted;
    for (const std::string& argument : arguments) quoted.push_back('"' + argument + '"');
    std::vector<const char*> argv;
    for (const std::string& argument : quoted) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    intptr_t status = ::_spawnvp(_P_WAIT, arguments[0].c_str(), argv.data());
    return status < 0 ? -1 : int(status);
}

}  // namespace orvane::platform
