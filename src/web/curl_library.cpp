/*
 * Opens libcurl with the dynamic loader and fills a table of its entry points for callers to work
 * through. OpenCurlLibrary runs Open once and keeps the outcome, table or error text, in a
 * function-local static, so a failed attempt is not repeated. An empty error string is what marks
 * success.
 */
#include "web/curl_library.h"

#include <dlfcn.h>

namespace infobot {
namespace {

// The name under which the package of the shared library installs it.
constexpr const char* kLibraryName = "libcurl.so.4";

struct Opened {
    CurlLibrary library;
    std::string error;
};

template <typename Function>
bool Resolve(void* handle, const char* name, Function& out, std::string& error) {
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    // Only the first missing name is recorded, so the later calls in Open can go on without
    // overwriting it.
    if (out == nullptr && error.empty()) error = std::string("no ") + name + " in " + kLibraryName;
    return out != nullptr;
}

Opened Open() {
    Opened opened;
    // Never closed: curl wants its global set-up done once and not undone while in use.
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        opened.error =
            std::string("cannot open ") + kLibraryName + (why ? ": " + std::string(why) : "");
        return opened;
    }
    CurlLibrary& c = opened.library;
    std::string& error = opened.error;
    decltype(&curl_global_init) global_init = nullptr;
    Resolve(handle, "curl_global_init", global_init, error);
    Resolve(handle, "curl_easy_init", c.easy_init, error);
    Resolve(handle, "curl_easy_setopt", c.easy_setopt, error);
    Resolve(handle, "curl_easy_perform", c.easy_perform, error);
    Resolve(handle, "curl_easy_getinfo", c.easy_getinfo, error);
    Resolve(handle, "curl_easy_cleanup", c.easy_cleanup, error);
    Resolve(handle, "curl_easy_strerror", c.easy_strerror, error);
    Resolve(handle, "curl_slist_append", c.slist_append, error);
    Resolve(handle, "curl_slist_free_all", c.slist_free_all, error);
    // An empty error here proves that global_init was found, so the call cannot go through a null
    // pointer.
    if (error.empty() && global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        error = std::string("cannot set up ") + kLibraryName;
    }
    return opened;
}

}  // namespace

const CurlLibrary* OpenCurlLibrary(std::string& error) {
    static const Opened opened = Open();
    // The caller's string is overwritten on success too, which clears any older text in it.
    error = opened.error;
    return opened.error.empty() ? &opened.library : nullptr;
}

}  // namespace infobot
