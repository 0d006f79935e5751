#pragma once

// libcurl and the libraries only it brings cost every start time to map, and nothing before the
// first window sends a request: the client that uses them is a module of its own, built beside
// the program (Platform/HttpCurl.cpp), which CurlHttpClient loads with its first request.

#include <cstddef>

namespace tarnwell {
class HttpClient;
}

// A new client as CurlHttpClient's constructor describes it; `caFile` "" for the system's store.
extern "C" __attribute__((visibility("default"))) tarnwell::HttpClient*
tarnwell_make_curl_client(std::size_t maxBodySize, const char* caFile);
