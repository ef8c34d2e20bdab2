/*
 * Loads libcurl at run time with dlopen and fills a CurlLibrary table of function pointers by
 * symbol name, so the program does not link against it when built. Curl() runs open() once for the
 * whole process through std::call_once and caches whether every symbol resolved and global
 * initialisation succeeded; later calls only read that cached result. A failure at any step prints
 * one line on standard error and makes Curl() return nullptr for the rest of the process.
 */
#include "session/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace parloo {

namespace {

// The name the run-time package installs, whatever the TLS library it was built with.
constexpr const char *kLibraryName = "libcurl.so.4";

// Looks up one exported symbol and stores it, cast to the slot's own pointer type; a symbol the
// library lacks leaves the slot null and returns false.
template <typename F>
bool resolve(void *handle, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
}

bool open(CurlLibrary &c)
{
    // RTLD_NOW binds all of libcurl's own references at load, so a missing dependency fails here
    // rather than on a later call; RTLD_LOCAL keeps its symbols out of the lookup of libraries
    // loaded afterwards.
    void *h = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "parloo: cannot open %s: %s\n", kLibraryName, dlerror());
        return false;
    }
    // The && chain stops at the first missing symbol, so the slots after it are never filled;
    // open() then fails and Curl() hands out none of them.
    const bool all = resolve(h, "curl_global_init", c.global_init) &&
                     resolve(h, "curl_easy_init", c.easy_init) &&
                     resolve(h, "curl_easy_cleanup", c.easy_cleanup) &&
                     resolve(h, "curl_easy_reset", c.easy_reset) &&
                     resolve(h, "curl_easy_setopt", c.easy_setopt) &&
                     resolve(h, "curl_easy_getinfo", c.easy_getinfo) &&
                     resolve(h, "curl_getdate", c.getdate) &&
                     resolve(h, "curl_multi_init", c.multi_init) &&
                     resolve(h, "curl_multi_cleanup", c.multi_cleanup) &&
                     resolve(h, "curl_multi_add_handle", c.multi_add_handle) &&
                     resolve(h, "curl_multi_remove_handle", c.multi_remove_handle) &&
                     resolve(h, "curl_multi_perform", c.multi_perform) &&
                     resolve(h, "curl_multi_info_read", c.multi_info_read) &&
                     resolve(h, "curl_multi_poll", c.multi_poll) &&
                     resolve(h, "curl_multi_wakeup", c.multi_wakeup) &&
                     resolve(h, "curl_slist_append", c.slist_append) &&
                     resolve(h, "curl_slist_free_all", c.slist_free_all);
    if (!all) {
        std::fprintf(stderr, "parloo: %s lacks a function this program needs\n", kLibraryName);
        return false;
    }
    // Never closed: its handles live until the process ends.
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "parloo: %s could not be initialised\n", kLibraryName);
        return false;
    }
    return true;
}

}  // namespace

const CurlLibrary *Curl()
{
    static CurlLibrary library;
    static bool usable = false;
    static std::once_flag once;
    // A failed open is not retried: usable stays false, and every later call returns nullptr
    // without printing again.
    std::call_once(once, [] { usable = open(library); });
    return usable ? &library : nullptr;
}

}  // namespace parloo
