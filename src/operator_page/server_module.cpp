/*
 * Finds the shared library that holds the HTTP server, loads it and calls its start function.
 * OpenModule tries the candidate paths in order, and StartServer looks up the entry point in
 * whichever opened first. The error text is built up along the way and emptied once the entry
 * point is found.
 */
#include "operator_page/server_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace infobot::operator_page {
namespace {

void* OpenModule(std::string& error) {
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    // If the link can't be read, only the directory compiled in, if there is one, is left to try.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back(program.parent_path() / kModuleName);
#ifdef INFOBOT_MODULE_RELATIVE_DIR
        // Installed under any prefix: PREFIX/bin/infobot and PREFIX/lib/infobot/.
        places.push_back(program.parent_path() / INFOBOT_MODULE_RELATIVE_DIR / kModuleName);
#endif
    }
#ifdef INFOBOT_MODULE_DIR
    places.push_back(std::filesystem::path(INFOBOT_MODULE_DIR) / kModuleName);
#endif
    error = "cannot open the operator page's module " + std::string(kModuleName);
    for (const auto& place : places) {
        // Kept open for the rest of the run.
        if (void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        // Adds the loader's reason for each place, so a failure reports them all.
        if (const char* why = ::dlerror()) error += std::string("; ") + why;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<HttpServer> StartServer(const HttpServerConfig& config, PageHandler& handler,
                                        std::string& error) {
    void* module = OpenModule(error);
    if (module == nullptr) return nullptr;
    const auto start = reinterpret_cast<StartServerFunction>(::dlsym(module, kStartServerSymbol));
    if (start == nullptr) {
        error = std::string(kModuleName) + " has no " + kStartServerSymbol;
        return nullptr;
    }
    error.clear();
    // Takes ownership of the raw pointer; a null one passes through, with error as start left it.
    return std::unique_ptr<HttpServer>(start(config, handler, error));
}

}  // namespace infobot::operator_page
