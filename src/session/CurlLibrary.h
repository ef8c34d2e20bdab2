#pragma once
// libcurl, opened on its first use instead of at program start: libcurl and the libraries it
// brings (TLS, Kerberos, LDAP, SSH...) take as long to load and relocate as Qt's widgets, and
// the first request runs on a worker thread, so the windows never wait for them.
#include <curl/curl.h>

namespace parloo {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL *(*easy_init)();
    void (*easy_cleanup)(CURL *);
    void (*easy_reset)(CURL *);
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    time_t (*getdate)(const char *, const time_t *);
    CURLM *(*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM *);
    CURLMcode (*multi_add_handle)(CURLM *, CURL *);
    CURLMcode (*multi_remove_handle)(CURLM *, CURL *);
    CURLMcode (*multi_perform)(CURLM *, int *);
    CURLMsg *(*multi_info_read)(CURLM *, int *);
    CURLMcode (*multi_poll)(CURLM *, struct curl_waitfd[], unsigned int, int, int *);
    CURLMcode (*multi_wakeup)(CURLM *);
    curl_slist *(*slist_append)(curl_slist *, const char *);
    void (*slist_free_all)(curl_slist *);
};

// The library, opened and globally initialised on the first call (from any thread; a second
// caller waits for the first); nullptr when it cannot be opened, said once on standard error.
const CurlLibrary *Curl();

}  // namespace parloo
