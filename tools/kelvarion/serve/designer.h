// The seal designer's answers: every request the page makes (the page and
// its files, the presets, a preview, fit, the layout and rule checks, the
// downloads, the template store, emblems and documents to stamp and sign),
// and the rules each request must pass first: the start's random token,
// a known Origin for anything that changes something, size limits.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvarion_seal.h"
#include "serve/contexts.h"
#include "serve/documents.h"
#include "serve/http.h"

namespace kelvarion::serve {

struct DesignerSettings {
    std::string token;                 // required on every request
    std::vector<std::string> origins;  // the Origin values a POST may come from ("http://127.0.0.1:8470")
    bool originMatchesHost = false;    // listening on every address: also the Origin of the Host asked for
    std::string store;                 // the template store's path; "": the library's own
    std::size_t maxRequest = std::size_t{1} << 20;  // bytes of a request's JSON
    std::size_t maxUpload = std::size_t{64} << 20;  // bytes of an uploaded document or picture
    const kelvarion_signer* signer = nullptr;  // stamps may be signed with it; the caller keeps it
    std::string signerName;            // how the page names who signs
};

// The page's files, built into the program.
struct WebAsset {
    const char* name;  // "index.html", ...
    const char* type;  // its Content-Type
    const unsigned char* bytes;
    std::size_t size;
};
const WebAsset* findWebAsset(const std::string& name);

// The Content-Security-Policy of every answer.
extern const char* const kContentSecurityPolicy;

class Designer {
public:
    Designer(DesignerSettings settings, const std::filesystem::path& uploads);

    // The answer that ends a request before its body is read: 403 without
    // the token or from a foreign Origin, 405 for a method the designer
    // does not take, 413 for a body longer than the limits; nothing when the
    // request may go on. `contentLength` is what the request announces.
    std::optional<Response> admit(const Request& request, std::size_t contentLength) const;

    // The answer to a whole request (admitted first); never throws.
    Response handle(const Request& request);

    const DesignerSettings& settings() const { return settings_; }

private:
    Response route(const Request& request);

    DesignerSettings settings_;
    PictureShelf pictures_;
    ContextPool contexts_;
    DocumentShelf documents_;
};

// Headers every answer carries (the policy, no sniffing, no caching, no
// referrer that would carry the token elsewhere).
void addSecurityHeaders(Response& response);

}  // namespace kelvarion::serve
