#pragma once

// libcurl, opened on the first web lookup rather than at start-up.
//
// libcurl and the two dozen libraries beneath it (TLS, Kerberos, LDAP, SSH, IDN...) take
// about 6 MB of memory the moment they are mapped, and a bot idle in its room never fetches
// a page: so the library is opened with the dynamic loader when a lookup first needs it.

#include <curl/curl.h>

#include <string>

namespace infobot {

// The few entry points the fetcher calls.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library, opened and set up on the first call and kept for the rest of the run; null
// when it cannot be, with why in error (the same on every later call). Main thread only.
const CurlLibrary* OpenCurlLibrary(std::string& error);

}  // namespace infobot
