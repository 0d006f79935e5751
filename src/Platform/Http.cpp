#include "Platform/Http.h"

#include "Platform/HttpModule.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <vector>

// Where the build put the module (CMakeLists.txt).
#ifndef TARNWELL_CURL_MODULE
#define TARNWELL_CURL_MODULE "tarnwell_curl.so"
#endif

namespace tarnwell {
namespace {

using MakeClient = decltype(&tarnwell_make_curl_client);

struct CurlModule {
    MakeClient make = nullptr;
    std::string error; // why it could not be loaded
};

// Loaded once for the process and never let go of: its clients live until the process ends.
// The program's own folder first, where a copied build keeps it, then where the build put it.
const CurlModule& curlModule()
{
    static const CurlModule module = [] {
        CurlModule loaded;
        const std::filesystem::path built = TARNWELL_CURL_MODULE;
        std::vector<std::filesystem::path> places;
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) places.push_back(program.parent_path() / built.filename());
        if (places.empty() || places.front() != built) places.push_back(built);
        for (const auto& place : places) {
            void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) loaded.make = reinterpret_cast<MakeClient>(::dlsym(handle, "tarnwell_make_curl_client"));
            if (loaded.make) return loaded;
            if (const char* why = ::dlerror(); why && loaded.error.empty()) loaded.error = why;
        }
        return loaded;
    }();
    return module;
}

} // namespace

std::string HttpResponse::header(std::string_view name) const
{
    const auto sameLetter = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };
    for (const auto& [key, value] : headers)
        if (std::ranges::equal(key, name, sameLetter)) return value;
    return {};
}

CurlHttpClient::CurlHttpClient(std::size_t maxBodySize) : CurlHttpClient(maxBodySize, std::string()) { }

CurlHttpClient::CurlHttpClient(std::size_t maxBodySize, std::string caFile)
    : maxBodySize_(maxBodySize), caFile_(std::move(caFile))
{
}

CurlHttpClient::~CurlHttpClient() = default;

HttpClient& CurlHttpClient::transport()
{
    // Made with the first request; one that could not be made is tried again with the next.
    std::call_once(loaded_, [this] {
        const CurlModule& module = curlModule();
        if (!module.make)
            throw HttpTransportError(HttpTransportError::Reason::cannotConnect,
                                     "The network library could not be loaded (" + module.error + ").");
        transport_.reset(module.make(maxBodySize_, caFile_.c_str()));
    });
    return *transport_;
}

HttpResponse CurlHttpClient::send(const HttpRequest& request, std::stop_token stop)
{
    return transport().send(request, stop);
}

std::shared_ptr<HttpClient> defaultHttpClient()
{
    // Never destroyed: threads still sending while the process exits must not find it gone.
    static const auto* const client = new std::shared_ptr<HttpClient>(std::make_shared<CurlHttpClient>());
    return *client;
}

} // namespace tarnwell
