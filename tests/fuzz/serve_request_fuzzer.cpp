// Requests to the seal designer (kelvarion serve) as its HTTP server hands
// them over: the first line is the method, the second the path with its
// query, the rest the body. Each request carries the designer's token and
// Origin, so that it reaches the answer it asks for.
//
// Checked beyond "no crash": every answer is one of the statuses the
// designer gives, and a refusal is JSON naming a field (possibly none),
// which the page shows beside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "serve/designer.h"
#include "serve/documents.h"

namespace {

using namespace kelvarion::serve;

constexpr const char* kToken = "00112233445566778899aabbccddeeff";
constexpr const char* kOrigin = "http://127.0.0.1:8470";

Designer& designer() {
    static UploadFolder uploads;
    static Designer instance = [] {
        DesignerSettings settings;
        settings.token = kToken;
        settings.origins = {kOrigin};
        settings.maxRequest = 1 << 16;
        settings.maxUpload = 1 << 16;
        settings.store = (kelvarion::fuzz::scratchDirectory() / "store.kvs").string();
        return Designer(std::move(settings), uploads.path());
    }();
    return instance;
}

std::string decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    const std::size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
    if (second == std::string::npos) return 0;

    Request request;
    request.method = input.substr(0, first);
    const std::string target = input.substr(first + 1, second - first - 1);
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) {
        const std::string query = target.substr(question + 1);
        for (std::size_t at = 0; at <= query.size();) {
            std::size_t amp = query.find('&', at);
            if (amp == std::string::npos) amp = query.size();
            const std::string pair = query.substr(at, amp - at);
            const std::size_t equals = pair.find('=');
            if (equals != std::string::npos) request.query[decoded(pair.substr(0, equals))] = decoded(pair.substr(equals + 1));
            at = amp + 1;
        }
    }
    request.query["token"] = kToken;
    request.headers["origin"] = kOrigin;
    request.body = input.substr(second + 1);

    const Response response = designer().handle(request);
    switch (response.status) {
    case 200: case 400: case 403: case 404: case 405: case 413: case 500: case 503: break;
    default:
        std::fprintf(stderr, "status %d\n", response.status);
        kelvarion::fuzz::fail("an answer the designer does not give");
    }
    if (response.status >= 400) {
        const nlohmann::json json = nlohmann::json::parse(response.body, nullptr, false);
        if (json.is_discarded() || !json.contains("error") || !json["field"].is_string()) {
            std::fprintf(stderr, "%s\n", response.body.c_str());
            kelvarion::fuzz::fail("a refusal that is not the designer's JSON");
        }
    }
    kelvarion::fuzz::reloadEvery(2000);
    return 0;
}
