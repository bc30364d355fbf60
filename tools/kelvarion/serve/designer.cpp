/*
 * Answers the HTTP requests of a web page on which seals are drawn, checked, exported, kept as
 * templates and stamped on documents. handle takes a request through admit, which may turn it
 * away, and then route, which picks a branch by method and path; what they throw becomes a JSON
 * error naming the field concerned. A branch that draws leases a context, reads the seal with
 * sealOf and readies it with drawable, and check turns a failed library call into an exception.
 * Uploaded pictures and documents stay with the Designer between requests, and the page refers to
 * them by number or id.
 */
#include "serve/designer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "serve/seal_json.h"

namespace kelvarion::serve {

// Scripts and styles come from the page's own files only; the seal's SVG
// carries two style attributes of its own (its emblem's pixels drawn
// unsmoothed, its ink multiplied), which the page sets through the CSSOM.
const char* const kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
    "form-action 'none'; frame-ancestors 'none'; base-uri 'none'";

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Carries a status along with the error, where a plain FieldError is answered with 400 by handle.
// It does not derive from std::exception, so it needs the catch of its own there.
struct HttpError {
    int status;
    FieldError error;
};

// Marked noreturn, which lets cornerOf and route end in a call of it without returning a value.
[[noreturn]] void refuse(int status, const std::string& field, const std::string& message) {
    throw HttpError{status, FieldError(field, message)};
}

// Bytes that are not valid UTF-8 are replaced in the output; with the default handler dump would
// throw on them. That matters for error messages too, which can quote a request's header cut off
// at a fixed number of bytes.
Response jsonResponse(const OrderedJson& json, int status = 200) {
    Response response;
    response.status = status;
    response.body = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return response;
}

Response errorResponse(int status, const FieldError& error) {
    OrderedJson json;
    json["error"] = error.what();
    json["field"] = error.field();
    return jsonResponse(json, status);
}

// A filename makes the browser save the answer as a file; an empty one leaves the header out. The
// name goes between the quotes unescaped, so it must hold no quote or line break: the callers here
// build it from fixed words and checked format names.
Response bytesResponse(const std::string& type, std::string bytes, const std::string& filename) {
    Response response;
    response.contentType = type;
    response.body = std::move(bytes);
    if (!filename.empty()) response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + filename + "\"");
    return response;
}

// A failed call of the library: its message, and the answer's status from
// the library's status.
[[noreturn]] void libraryFailure(kelvarion_status status, const ContextLease& lease) {
    // The message is read from the leased context first, before anything else can use it. The
    // status starts at 400, so a library status without a case below counts as a mistake in the
    // request.
    const FieldError error = libraryFieldError(lease.message());
    int http = 400;
    switch (status) {
    case KELVARION_ERROR_SIZE_LIMIT: http = 413; break;
    case KELVARION_ERROR_NOT_FOUND: http = 404; break;
    case KELVARION_ERROR_OUT_OF_MEMORY: http = 503; break;
    case KELVARION_ERROR_IO:
    case KELVARION_ERROR_DRAWING: http = 500; break;
    case KELVARION_ERROR_UNAVAILABLE: http = 503; break;
    default: break;
    }
    std::string field = error.field();
    // The field found in the message wins; these two lines supply one only where it is empty and
    // the status itself tells which input was at fault.
    if (field.empty() && status == KELVARION_ERROR_UNKNOWN_EMBLEM) field = "emblem";
    if (field.empty() && status == KELVARION_ERROR_BAD_DOCUMENT) field = "document";
    throw HttpError{http, FieldError(field, error.what())};
}

// Wraps the library calls whose failure ends the request. The owner of a result is set up after it
// returns, so owners here hold results of calls that succeeded.
void check(kelvarion_status status, const ContextLease& lease) {
    if (status != KELVARION_OK) libraryFailure(status, lease);
}

// Owners of what the library hands out.
struct Bytes {
    uint8_t* data = nullptr;
    std::size_t size = 0;
    ~Bytes() { kelvarion_bytes_free(data); }
    std::string text() const { return std::string(reinterpret_cast<const char*>(data), size); }
};

bool sameToken(const std::string& given, const std::string& token) {
    // Compared in a time that does not depend on where they differ.
    if (given.size() != token.size()) return false;
    // The differing bits of each pair of bytes are gathered and looked at once, after the last
    // byte. The loop may index both strings by the token's size because unequal lengths have been
    // turned away above.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    }
    return difference == 0;
}

// A missing key, an explicit null and an object that is no object at all look the same to the
// caller: a null value. The static null makes it possible to return a reference in those cases;
// otherwise the reference points into object, which must outlive it.
const Json& member(const Json& object, const char* key) {
    static const Json kNull;
    if (!object.is_object()) return kNull;
    const auto found = object.find(key);
    return found == object.end() ? kNull : *found;
}

// Missing or null gives an empty string, another type is refused with 400 and too long a text with
// 413. The limit counts bytes, not characters: 1024 bytes hold 341 Chinese characters of three
// bytes each.
std::string stringMember(const Json& object, const char* key, std::size_t maxBytes = 1024) {
    const Json& value = member(object, key);
    if (value.is_null()) return "";
    if (!value.is_string()) refuse(400, key, std::string(key) + ": a text is wanted");
    std::string text = value.get<std::string>();
    if (text.size() > maxBytes) refuse(413, key, std::string(key) + ": at most " + std::to_string(maxBytes) + " bytes");
    return text;
}

// The fallback stands in for a missing or null member only; a number sent as a text is refused,
// not converted. Ranges are left to the caller.
double numberMember(const Json& object, const char* key, double fallback) {
    const Json& value = member(object, key);
    if (value.is_null()) return fallback;
    if (!value.is_number()) refuse(400, key, std::string(key) + ": a number is wanted");
    return value.get<double>();
}

bool flagMember(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (value.is_null()) return false;
    if (!value.is_boolean()) refuse(400, key, std::string(key) + ": true or false is wanted");
    return value.get<bool>();
}

// The seal of a request's "seal" member, laid over a fresh description.
SealRequest sealOf(const Json& body) {
    // A missing or null seal is refused here, so that a forgotten member is not answered with a
    // drawing of the default seal.
    SealRequest request;
    const Json& seal = member(body, "seal");
    if (seal.is_null()) refuse(400, "seal", "seal: the request has no seal");
    applySealJson(request, seal);
    return request;
}

// The texts a preset's named fields fill, laid over the seal: the page
// sends what the user typed into "name", "code", ..., and the preset says
// which texts that is (and how a value for two texts is split).
void applyPresetFields(ContextLease& lease, SealRequest& request, const Json& preset, OrderedJson& texts) {
    // Does nothing when the request names no preset. Otherwise the library fills a seal of its own
    // from the fields, and only the texts those fields stand for are copied into the request's
    // seal. The rest of the filled seal is dropped, so sizes, colours and other texts the page
    // sent stay as they were.
    if (preset.is_null()) return;
    const std::string name = stringMember(preset, "name", 64);
    const Json& fields = member(preset, "fields");
    if (!fields.is_object()) refuse(400, "fields", "fields: an object of the preset's fields is wanted");
    std::vector<std::string> values;
    for (const auto& [key, value] : fields.items()) {
        if (!value.is_string()) refuse(400, key, key + ": a text is wanted");
        values.push_back(key);
        values.push_back(value.get<std::string>());
    }
    // The library takes names and values in turn, ended by a null: code = 7 and name = A make
    // "code", "7", "name", "A", null. The pointers are collected in a second pass because values
    // may move its strings while it grows, which would leave earlier pointers dangling.
    std::vector<const char*> pairs;
    for (const std::string& v : values) pairs.push_back(v.c_str());
    pairs.push_back(nullptr);
    kelvarion_seal* filled = nullptr;
    check(kelvarion_seal_preset(lease.get(), name.c_str(), pairs.data(), 0, &filled), lease);
    const std::unique_ptr<kelvarion_seal, void (*)(kelvarion_seal*)> owner(filled, kelvarion_seal_free);
    // Each field of a preset carries a set of bits, one for each text it fills. Only fields
    // present in the request add theirs, so a field the page left out does not overwrite the text
    // it would have filled.
    uint32_t sets = 0;
    for (std::size_t i = 0; i < kelvarion_preset_count(); ++i) {
        const kelvarion_preset* p = kelvarion_preset_at(i);
        if (name != p->name) continue;
        for (std::size_t f = 0; f < p->field_count; ++f) {
            if (fields.contains(p->fields[f].name)) sets |= p->fields[f].texts;
        }
    }
    for (const SealText& text : sealTexts()) {
        if ((sets & text.set) == 0) continue;
        // The loop goes by the bits, not by whether a text was filled: a null text is written as
        // an empty one, which clears what the seal had there. The same values go into texts, so
        // the page learns what its fields became.
        const char* value = filled->*(text.member);
        request.fields.setText(text.member, value != nullptr ? value : "");
        texts[text.key] = value != nullptr ? value : "";
    }
}

// The seal ready to draw on the lease's context (its emblem registered).
kelvarion_seal drawable(ContextLease& lease, const SealRequest& request) {
    // This copy of the structure shares its text pointers with request, which must therefore
    // outlive it and have its texts in place before this call. The emblem number set next is the
    // one of this lease's context and means nothing on another.
    kelvarion_seal seal = request.fields.seal();
    seal.emblem = lease.emblemNumber(request.emblem);
    return seal;
}

OrderedJson findingsJson(const kelvarion_findings& findings) {
    OrderedJson list = OrderedJson::array();
    for (std::size_t i = 0; i < findings.count; ++i) {
        const kelvarion_finding& f = findings.findings[i];
        OrderedJson item;
        item["kind"] = f.kind;
        item["text"] = f.text;
        item["otherText"] = f.other_text;
        item["character"] = f.character;
        item["otherCharacter"] = f.other_character;
        item["pairs"] = f.pairs;
        item["millimetres"] = f.millimetres;
        item["fitHelps"] = f.fit_helps != 0;
        OrderedJson fields = OrderedJson::array();
        const std::string names = f.fields != nullptr ? f.fields : "";
        // Splits a comma-separated list, dropping leading spaces and empty names. For "text1,
        // text2" the first comma is at 5 and gives text1; the search goes on at 6, finds none,
        // takes the remaining " text2" without its space, and at becomes 13, past the 12
        // characters, which ends the loop.
        for (std::size_t at = 0; at < names.size();) {
            std::size_t comma = names.find(',', at);
            if (comma == std::string::npos) comma = names.size();
            std::string name = names.substr(at, comma - at);
            while (!name.empty() && name.front() == ' ') name.erase(name.begin());
            if (!name.empty()) fields.push_back(name);
            at = comma + 1;
        }
        item["fields"] = fields;
        item["message"] = f.message != nullptr ? f.message : "";
        list.push_back(item);
    }
    return list;
}

OrderedJson layoutJson(const kelvarion_layout& layout) {
    OrderedJson json;
    json["width"] = layout.width;
    json["height"] = layout.height;
    OrderedJson characters = OrderedJson::array();
    for (std::size_t i = 0; i < layout.character_count; ++i) {
        const kelvarion_layout_character& c = layout.characters[i];
        // A plain array for each character instead of an object, which keeps a long layout short.
        // The page reads the values by position, so their order is part of the answer's format.
        characters.push_back({c.text, c.index, c.x, c.y, c.width, c.height, c.rotation});
    }
    json["characters"] = characters;  // [text, index, x, y, width, height, rotation] in image pixels
    return json;
}

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The cast to uint8_t comes before the shift: a char may be signed, and a byte above 127
        // would otherwise spread ones over the upper bits.
        const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes are left over, and = fills the group up to four characters. The single byte
    // 0x4D gives n = 0x4D0000, whose top two groups of six bits are 19 and 16, so T and Q, then
    // two = signs: "TQ==".
    if (i < bytes.size()) {
        uint32_t n = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Exactly 32 lower-case hex digits. An id from the path is looked up only after passing this, so
// one with dots, slashes or capitals counts as unknown.
bool isDocumentId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

uint32_t wholeParameter(const Request& request, const char* name, uint32_t fallback, uint32_t high) {
    const std::string text = request.parameter(name);
    if (text.empty()) return fallback;
    // Nine digits at most: 999999999 fits in 32 bits, so neither std::stoul can throw nor the cast
    // lose anything. Signs, spaces and decimal points are refused with the rest. The fallback is
    // returned as it is, without being held against high.
    if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        refuse(400, name, std::string(name) + ": a whole number is wanted");
    }
    const auto value = static_cast<uint32_t>(std::stoul(text));
    if (value > high) refuse(400, name, std::string(name) + ": at most " + std::to_string(high));
    return value;
}

const char* documentType(kelvarion_document_kind kind) {
    switch (kind) {
    case KELVARION_DOCUMENT_KIND_PDF: return "application/pdf";
    case KELVARION_DOCUMENT_KIND_PNG: return "image/png";
    case KELVARION_DOCUMENT_KIND_JPEG: return "image/jpeg";
    default: return "application/octet-stream";
    }
}

const char* documentExtension(kelvarion_document_kind kind) {
    switch (kind) {
    case KELVARION_DOCUMENT_KIND_PNG: return "png";
    case KELVARION_DOCUMENT_KIND_JPEG: return "jpg";
    default: return "pdf";
    }
}

// An empty name, which is what stringMember gives for a missing member, means the bottom right; an
// unknown name is refused instead of falling back to it.
int32_t cornerOf(const std::string& name) {
    if (name.empty() || name == "bottom-right") return KELVARION_CORNER_BOTTOM_RIGHT;
    if (name == "bottom-left") return KELVARION_CORNER_BOTTOM_LEFT;
    if (name == "top-right") return KELVARION_CORNER_TOP_RIGHT;
    if (name == "top-left") return KELVARION_CORNER_TOP_LEFT;
    refuse(400, "corner", "corner: bottom-right, bottom-left, top-right or top-left");
}

}  // namespace

// Appends without looking for headers of the same name, so it is meant to be called once on a
// response; handle does so as its last step.
void addSecurityHeaders(Response& response) {
    response.headers.emplace_back("Content-Security-Policy", kContentSecurityPolicy);
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("X-Frame-Options", "DENY");
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    response.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
    response.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
    response.headers.emplace_back("Cache-Control", "no-store");
}

// contexts_ keeps a reference to pictures_, not a copy, so pictures_ must live at least as long as
// the pool.
Designer::Designer(DesignerSettings settings, const std::filesystem::path& uploads)
    : settings_(std::move(settings)), contexts_(pictures_), documents_(uploads) {}

// Goes from the token to the method, the origin and the size, and answers with the first thing
// that is wrong, or with nothing when the request may go on. The length comes as an argument and
// the body is not touched, so the decision can be made before the body is there.
std::optional<Response> Designer::admit(const Request& request, std::size_t contentLength) const {
    std::string given = request.parameter("token");
    if (given.empty()) given = request.header("x-kelvarion-token");
    if (!sameToken(given, settings_.token)) {
        return errorResponse(403, FieldError("", "this designer answers only the address it printed at start (its "
                                                 "token is missing or wrong)"));
    }
    const bool reads = request.method == "GET" || request.method == "HEAD";
    if (!reads && request.method != "POST") {
        Response response = errorResponse(405, FieldError("", request.method.substr(0, 16) + " is not taken here"));
        response.headers.emplace_back("Allow", "GET, HEAD, POST");
        return response;
    }
    if (!reads) {
        // A page of another site may send the browser here; only the
        // designer's own page may change anything.
        const std::string origin = request.header("origin");
        bool known = false;
        for (const std::string& allowed : settings_.origins) known = known || origin == allowed;
        if (settings_.originMatchesHost && !request.header("host").empty()) {
            known = known || origin == "http://" + request.header("host");
        }
        if (!known) {
            return errorResponse(403, FieldError("", "a request that changes something must come from the "
                                                     "designer's own page (Origin " +
                                                         (origin.empty() ? std::string("missing") : origin.substr(0, 80)) +
                                                         ")"));
        }
    }
    // The two upload paths have a limit of their own, as they carry files; other requests carry
    // JSON and are held to maxRequest. A request of exactly the limit still passes.
    const bool upload = request.path == "/api/documents" || request.path == "/api/emblems";
    const std::size_t limit = upload ? settings_.maxUpload : settings_.maxRequest;
    if (contentLength > limit) {
        return errorResponse(413, FieldError(upload ? "document" : "", "the request's " + std::to_string(contentLength) +
                                                                    " bytes are more than the " + std::to_string(limit) +
                                                                    " this designer takes"));
    }
    return std::nullopt;
}

Response Designer::handle(const Request& request) {
    Response response;
    try {
        // Checked here against the size of the body actually received.
        if (std::optional<Response> refused = admit(request, request.body.size())) {
            response = std::move(*refused);
        } else {
            response = route(request);
        }
    } catch (const HttpError& error) {
        response = errorResponse(error.status, error.error);
    } catch (const FieldError& error) {
        response = errorResponse(400, error);
    } catch (const std::bad_alloc&) {
        response = errorResponse(503, FieldError("", "out of memory"));
    } catch (const std::exception& error) {
        // Comes last because std::bad_alloc is a std::exception too: the other way round, running
        // out of memory would be answered with 500 instead of 503.
        response = errorResponse(500, FieldError("", error.what()));
    }
    // Outside the try block, so that refusals and errors carry these headers as well as successful
    // answers.
    addSecurityHeaders(response);
    return response;
}

Response Designer::route(const Request& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    // A function, not a value: the JSON is parsed where a branch asks for it, and the upload
    // branches, whose body is a picture or a document, leave it alone.
    auto body = [&] { return parseRequestJson(request.body); };

    if (get && (path == "/" || path == "/index.html")) {
        const WebAsset* page = findWebAsset("index.html");
        // A fresh copy for each request, as the token is written into it; the placeholder
        // {{token}} is the 9 characters the replacement takes out.
        std::string html(reinterpret_cast<const char*>(page->bytes), page->size);
        // The token is hex digits: nothing in it needs escaping.
        for (std::size_t at; (at = html.find("{{token}}")) != std::string::npos;) html.replace(at, 9, settings_.token);
        return bytesResponse(page->type, std::move(html), "");
    }
    // Whatever is read outside /api/ is taken for a file of the page and ends here, found or not.
    // index.html is refused in this branch because it goes out through the one above, with its
    // token filled in.
    if (get && path.rfind("/api/", 0) != 0) {
        const WebAsset* asset = findWebAsset(path.substr(1));
        if (asset == nullptr || std::strcmp(asset->name, "index.html") == 0) {
            refuse(404, "", "no such page");
        }
        return bytesResponse(asset->type, std::string(reinterpret_cast<const char*>(asset->bytes), asset->size), "");
    }

    if (get && path == "/api/catalogue") {
        OrderedJson json;
        OrderedJson presets = OrderedJson::array();
        for (std::size_t i = 0; i < kelvarion_preset_count(); ++i) {
            const kelvarion_preset* p = kelvarion_preset_at(i);
            OrderedJson preset{{"name", p->name}, {"description", p->description}, {"rule", p->rule},
                               {"clause", p->clause}};
            OrderedJson fields = OrderedJson::array();
            for (std::size_t f = 0; f < p->field_count; ++f) {
                const kelvarion_preset_field& field = p->fields[f];
                fields.push_back({{"name", field.name}, {"help", field.help}, {"sample", field.sample},
                                  {"optional", field.optional != 0}, {"texts", field.texts}});
            }
            preset["fields"] = fields;
            presets.push_back(preset);
        }
        json["presets"] = presets;
        OrderedJson measurements = OrderedJson::array();
        // This list has no count to ask for: it ends at the first index that gives null.
        for (std::size_t i = 0; const kelvarion_measurement* m = kelvarion_measurement_at(i); ++i) {
            measurements.push_back({{"name", m->name}, {"kind", m->kind}, {"help", m->help}});
        }
        json["measurements"] = measurements;
        OrderedJson rules = OrderedJson::array();
        for (std::size_t i = 0; i < kelvarion_rule_count(); ++i) rules.push_back(kelvarion_rule_name_at(i));
        json["rules"] = rules;
        OrderedJson faces = OrderedJson::array();
        ContextLease lease = contexts_.lease();
        kelvarion_font_list* list = nullptr;
        // A failure here is passed over, unlike the calls under check: the catalogue then goes out
        // with an empty list of faces and the page still gets its presets, measurements and rules.
        if (kelvarion_font_faces(lease.get(), nullptr, &list) == KELVARION_OK) {
            for (std::size_t i = 0; i < list->count; ++i) {
                faces.push_back({{"face", list->faces[i].face}, {"family", list->faces[i].family},
                                 {"replaced", list->faces[i].replaced != 0}});
            }
            kelvarion_font_list_free(list);
        }
        json["faces"] = faces;
        json["signing"] = settings_.signer != nullptr;
        json["signer"] = settings_.signerName;
        json["maxUpload"] = settings_.maxUpload;
        json["version"] = kelvarion_version();
        return jsonResponse(json);
    }

    if (!get && path == "/api/preset") {
        const Json json = body();
        const std::string name = stringMember(json, "preset", 64);
        std::vector<std::string> values;
        const Json& fields = member(json, "fields");
        // Fields are optional here: without an object of them the preset comes back with nothing
        // filled in by the page. applyPresetFields refuses the same case.
        if (fields.is_object()) {
            for (const auto& [key, value] : fields.items()) {
                if (!value.is_string()) refuse(400, key, key + ": a text is wanted");
                values.push_back(key);
                values.push_back(value.get<std::string>());
            }
        }
        std::vector<const char*> pairs;
        for (const std::string& v : values) pairs.push_back(v.c_str());
        pairs.push_back(nullptr);
        ContextLease lease = contexts_.lease();
        kelvarion_seal* seal = nullptr;
        check(kelvarion_seal_preset(lease.get(), name.c_str(), pairs.data(),
                                    flagMember(json, "samples") ? KELVARION_PRESET_SAMPLES : 0, &seal),
              lease);
        // Declared after the lease, so it is destroyed first: the seal is freed while its context
        // is still leased. The other owners in this function follow the same order.
        const std::unique_ptr<kelvarion_seal, void (*)(kelvarion_seal*)> owner(seal, kelvarion_seal_free);
        SealRequest preset{SealFields(*seal), emblemOf(*seal)};
        return jsonResponse(OrderedJson{{"seal", sealJson(preset)}});
    }

    if (!get && path == "/api/preview") {
        // Started before the JSON is parsed, so that the time reported covers reading the request
        // as well as drawing, checking and laying out the seal.
        const auto start = Clock::now();
        const Json json = body();
        ContextLease lease = contexts_.lease();
        SealRequest request = sealOf(json);
        OrderedJson texts = OrderedJson::object();
        applyPresetFields(lease, request, member(json, "preset"), texts);
        // Only after the preset's fields are in place, since seal is a copy; the drawing, the
        // check and the layout below then all work on the same one.
        const kelvarion_seal seal = drawable(lease, request);
        Bytes svg;
        check(kelvarion_render_document(lease.get(), &seal, KELVARION_DOCUMENT_SVG, &svg.data, &svg.size), lease);
        // Copied right after the drawing, before the check and the layout use the same context, so
        // that it is the notice that belongs to the picture.
        const std::string notice = kelvarion_context_notice(lease.get());
        kelvarion_findings* findings = nullptr;
        check(kelvarion_seal_check(lease.get(), &seal, &findings), lease);
        const std::unique_ptr<kelvarion_findings, void (*)(kelvarion_findings*)> findingsOwner(findings,
                                                                                             kelvarion_findings_free);
        kelvarion_layout* layout = nullptr;
        check(kelvarion_seal_layout(lease.get(), &seal, &layout), lease);
        const std::unique_ptr<kelvarion_layout, void (*)(kelvarion_layout*)> layoutOwner(layout, kelvarion_layout_free);
        OrderedJson answer;
        answer["svg"] = svg.text();
        // Pixels to millimetres at 25.4 mm to the inch: 600 pixels at 300 dpi are 50.8 mm.
        answer["width"] = layout->width * 25.4 / seal.dpi;   // mm, as the SVG's size
        answer["height"] = layout->height * 25.4 / seal.dpi;
        answer["layout"] = layoutJson(*layout);
        answer["findings"] = findingsJson(*findings);
        answer["texts"] = texts;
        answer["notice"] = notice;
        // Taken before the answer is written out as JSON, so that step is not in it; the field and
        // the header show the same measurement.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        answer["ms"] = ms;
        Response response = jsonResponse(answer);
        char timing[48];
        std::snprintf(timing, sizeof timing, "preview;dur=%.2f", ms);
        response.headers.emplace_back("Server-Timing", timing);
        return response;
    }

    if (!get && path == "/api/fit") {
        const Json json = body();
        ContextLease lease = contexts_.lease();
        SealRequest request = sealOf(json);
        // The library changes the seal in place, through the reference seal() returns, so the same
        // request then holds the fitted values to send back. Nothing is drawn for the page, and an
        // uploaded emblem is not registered.
        check(kelvarion_seal_fit(lease.get(), &request.fields.seal()), lease);
        return jsonResponse(OrderedJson{{"seal", sealJson(request)}});
    }

    if (!get && path == "/api/conformance") {
        const Json json = body();
        ContextLease lease = contexts_.lease();
        const SealRequest request = sealOf(json);
        const std::string ruleName = stringMember(json, "rule", 64);
        // A rule by its name only: a name that reads as a file's path is not one.
        if (ruleName.empty() || ruleName.find('/') != std::string::npos || ruleName.find(".rule") != std::string::npos) {
            refuse(400, "rule", "rule: the name of a rule is wanted (a file's path is not opened)");
        }
        kelvarion_rule* rule = nullptr;
        check(kelvarion_rule_load(lease.get(), ruleName.c_str(), &rule), lease);
        const std::unique_ptr<kelvarion_rule, void (*)(kelvarion_rule*)> ruleOwner(rule, kelvarion_rule_free);
        const kelvarion_seal seal = drawable(lease, request);
        kelvarion_rule_report* report = nullptr;
        check(kelvarion_rule_check_seal(lease.get(), &seal, rule, &report), lease);
        const std::unique_ptr<kelvarion_rule_report, void (*)(kelvarion_rule_report*)> reportOwner(
            report, kelvarion_rule_report_free);
        // The report's texts go into the JSON while reportOwner still holds them; they are gone
        // once this branch returns.
        OrderedJson answer{{"rule", report->rule}, {"title", report->title}, {"source", report->source},
                           {"passed", report->passed != 0}};
        OrderedJson lines = OrderedJson::array();
        for (std::size_t i = 0; i < report->line_count; ++i) {
            const kelvarion_rule_line& line = report->lines[i];
            OrderedJson item{{"element", line.element}, {"quantity", line.quantity}, {"clause", line.clause},
                             {"required", line.required}, {"unit", line.unit}, {"verdict", line.verdict},
                             {"note", line.note}};
            // Null tells the page that nothing was measured, which a zero could not.
            item["measured"] = line.has_measured ? OrderedJson(line.measured) : OrderedJson(nullptr);
            lines.push_back(item);
        }
        answer["lines"] = lines;
        return jsonResponse(answer);
    }

    if (!get && path == "/api/export") {
        const Json json = body();
        ContextLease lease = contexts_.lease();
        SealRequest request = sealOf(json);
        const std::string format = stringMember(json, "format", 16);
        // Answered before the dpi and the emblem are dealt with: the description goes out with the
        // seal's own resolution, and an uploaded picture need not be registered for it.
        if (format == "json") {
            return bytesResponse("application/json", sealJson(request).dump(2, ' ', false, Json::error_handler_t::replace) + "\n",
                                 "seal.json");
        }
        const double dpi = numberMember(json, "dpi", request.fields.seal().dpi);
        // The range comes first because converting a double that does not fit into uint32_t is
        // undefined. Written as a negation, the test also refuses a value that is not a number.
        // The second half finds fractions: 299.5 becomes 299, which differs. Zero gets through to
        // the library.
        if (!(dpi >= 0 && dpi <= 1e6) || dpi != static_cast<double>(static_cast<uint32_t>(dpi))) {
            refuse(400, "dpi", "dpi: a whole number of dots per inch is wanted");
        }
        // Must come before drawable, which copies the seal: a resolution set afterwards would not
        // reach the file.
        request.fields.seal().dpi = static_cast<uint32_t>(dpi);
        const kelvarion_seal seal = drawable(lease, request);
        Bytes file;
        if (format == "png" || format == "bmp") {
            check(kelvarion_render_encode(lease.get(), &seal, format == "png" ? KELVARION_FILE_PNG : KELVARION_FILE_BMP,
                                          &file.data, &file.size, nullptr),
                  lease);
            return bytesResponse(format == "png" ? "image/png" : "image/bmp", file.text(), "seal." + format);
        }
        if (format == "svg" || format == "pdf") {
            check(kelvarion_render_document(lease.get(), &seal,
                                            format == "svg" ? KELVARION_DOCUMENT_SVG : KELVARION_DOCUMENT_PDF,
                                            &file.data, &file.size),
                  lease);
            return bytesResponse(format == "svg" ? "image/svg+xml" : "application/pdf", file.text(), "seal." + format);
        }
        if (format == "template") {
            // The template line other hosts read (TemplateToBase64's text).
            check(kelvarion_template_to_text(lease.get(), &seal, &file.data, &file.size), lease);
            return bytesResponse("text/plain; charset=us-ascii", file.text() + "\n", "seal.txt");
        }
        refuse(400, "format", "format: png, bmp, svg, pdf, json or template");
    }

    if (path == "/api/templates" && get) {
        ContextLease lease = contexts_.lease();
        kelvarion_template_list* list = nullptr;
        // An empty store setting is handed over as null, here and in the requests below, which
        // leaves the choice of the store to the library.
        check(kelvarion_template_list_all(lease.get(), settings_.store.empty() ? nullptr : settings_.store.c_str(), &list),
              lease);
        const std::unique_ptr<kelvarion_template_list, void (*)(kelvarion_template_list*)> owner(
            list, kelvarion_template_list_free);
        OrderedJson templates = OrderedJson::array();
        for (std::size_t i = 0; i < list->count; ++i) {
            const kelvarion_template& t = list->templates[i];
            // Describes the stored preview without copying its pixels, so t must stay alive until
            // it is encoded; the owner above sees to that. The stride equals the width, which
            // means one byte for a pixel, and the colour comes from the template's seal. The cast
            // is there because the field for the pixels is not const.
            kelvarion_image preview{};
            preview.width = preview.height = KELVARION_PREVIEW_SIDE;
            preview.stride = KELVARION_PREVIEW_SIDE;
            preview.format = KELVARION_FORMAT_INK;
            preview.colour = t.seal->colour;
            preview.dpi = 96;
            preview.pixels = const_cast<uint8_t*>(t.preview);
            Bytes png;
            check(kelvarion_image_encode(lease.get(), &preview, KELVARION_FILE_PNG, &png.data, &png.size), lease);
            // The picture travels inside the JSON as a data address, so the page shows the list
            // without a further request for each template.
            templates.push_back({{"name", t.name}, {"index", t.index},
                                 {"preview", "data:image/png;base64," + base64(png.text())}});
        }
        return jsonResponse(OrderedJson{{"templates", templates}});
    }
    // Only for requests that may change something: a GET of one of these paths finds no branch and
    // ends in the 404 at the bottom. The body is parsed before the verb is looked at.
    if (!get && path.rfind("/api/templates/", 0) == 0) {
        const std::string verb = path.substr(std::strlen("/api/templates/"));
        const Json json = body();
        ContextLease lease = contexts_.lease();
        const char* store = settings_.store.empty() ? nullptr : settings_.store.c_str();
        if (verb == "save") {
            const std::string name = stringMember(json, "name", 255);
            const SealRequest request = sealOf(json);
            // Refused before drawable, whose number for a picture would hold on this one context
            // and could not be read back from a store.
            if (request.emblem.kind == EmblemChoice::Kind::Picture) {
                refuse(400, "emblem", "emblem: the template store keeps the star or no emblem, not an uploaded picture");
            }
            const kelvarion_seal seal = drawable(lease, request);
            check(kelvarion_template_save(lease.get(), store, name.c_str(), &seal), lease);
            return jsonResponse(OrderedJson{{"saved", name}});
        }
        if (verb == "load") {
            const std::string name = stringMember(json, "name", 255);
            kelvarion_template* loaded = nullptr;
            check(kelvarion_template_load(lease.get(), store, name.c_str(), &loaded), lease);
            const std::unique_ptr<kelvarion_template, void (*)(kelvarion_template*)> owner(loaded, kelvarion_template_free);
            const SealRequest request{SealFields(*loaded->seal), emblemOf(*loaded->seal)};
            return jsonResponse(OrderedJson{{"name", loaded->name}, {"seal", sealJson(request)}});
        }
        if (verb == "from-text") {
            const std::string text = stringMember(json, "text", 8192);
            kelvarion_template* read = nullptr;
            // Works on the text alone and does not touch the store: the seal goes back to the
            // page, which can save it with a request of its own.
            check(kelvarion_template_from_text(lease.get(), text.c_str(), text.size(), &read), lease);
            const std::unique_ptr<kelvarion_template, void (*)(kelvarion_template*)> owner(read, kelvarion_template_free);
            const SealRequest request{SealFields(*read->seal), emblemOf(*read->seal)};
            return jsonResponse(OrderedJson{{"seal", sealJson(request)}});
        }
        if (verb == "rename") {
            const std::string from = stringMember(json, "from", 255);
            const std::string to = stringMember(json, "to", 255);
            check(kelvarion_template_rename(lease.get(), store, from.c_str(), to.c_str()), lease);
            return jsonResponse(OrderedJson{{"renamed", to}});
        }
        if (verb == "delete") {
            const std::string name = stringMember(json, "name", 255);
            check(kelvarion_template_delete(lease.get(), store, name.c_str()), lease);
            return jsonResponse(OrderedJson{{"deleted", name}});
        }
        refuse(404, "", "no such request");
    }

    if (!get && path == "/api/emblems") {
        // A missing width or height becomes 0, which PictureShelf::add then refuses, so there is
        // no separate check for it here. add also holds the length of the body against the two
        // sides.
        const uint32_t width = wholeParameter(request, "width", 0, PictureShelf::kMaxSide);
        const uint32_t height = wholeParameter(request, "height", 0, PictureShelf::kMaxSide);
        const uint64_t number =
            pictures_.add(width, height, std::vector<uint8_t>(request.body.begin(), request.body.end()));
        // The name the page sends back in a seal to use this picture. The number is the shelf's,
        // not an emblem number, which differs from context to context.
        return jsonResponse(OrderedJson{{"emblem", "picture:" + std::to_string(number)}});
    }

    if (!get && path == "/api/documents") {
        const std::shared_ptr<const Document> document = documents_.add(request.body);
        OrderedJson pages = OrderedJson::array();
        for (const PageSize& page : document->pages) pages.push_back({{"width", page.width}, {"height", page.height}});
        return jsonResponse(OrderedJson{{"id", document->id},
                                        {"kind", documentExtension(document->kind)},
                                        {"bytes", document->bytes},
                                        {"pages", pages}});
    }

    if (path.rfind("/api/documents/", 0) == 0) {
        const std::string rest = path.substr(std::strlen("/api/documents/"));
        const std::size_t slash = rest.find('/');
        // For "ID/pages/3" this leaves "ID" here and "pages/3" in what. Without a slash, find
        // gives npos, which makes the whole rest the id and what empty.
        const std::string id = rest.substr(0, slash);
        const std::string what = slash == std::string::npos ? "" : rest.substr(slash + 1);
        // Shared ownership keeps this record alive until the request is answered, whatever happens
        // on the shelf in the meantime. The file it names is another matter and is checked when it
        // is opened.
        const std::shared_ptr<const Document> document = isDocumentId(id) ? documents_.find(id) : nullptr;
        if (!document) refuse(404, "document", "document: not one uploaded to this designer (or no longer kept)");
        if (get && what.rfind("pages/", 0) == 0) {
            const std::string number = what.substr(6);
            // At most six digits, so std::stoul below cannot overflow. The answer is 404 and not
            // 400 because the number is part of the path. Whether the document has such a page is
            // left to pagePicture.
            if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) {
                refuse(404, "page", "page: a page number is wanted");
            }
            const uint32_t width = wholeParameter(request, "width", 800, DocumentShelf::kMaxPictureWidth);
            return bytesResponse("image/png",
                                 documents_.pagePicture(*document, static_cast<uint32_t>(std::stoul(number)), width), "");
        }
        if (get && what == "file") {
            return bytesResponse(documentType(document->kind), [&] {
                std::FILE* file = std::fopen(document->file.c_str(), "rb");
                if (file == nullptr) refuse(404, "document", "document: no longer kept");
                std::string bytes(document->bytes, '\0');
                const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
                // Cut to what was read, so that a file shorter than its recorded size is not
                // padded with zeros.
                bytes.resize(read);
                return bytes;
            }(), "");
        }
        if (!get && what == "stamp") {
            const Json json = body();
            ContextLease lease = contexts_.lease();
            const SealRequest request = sealOf(json);
            const kelvarion_seal seal = drawable(lease, request);
            const std::string pages = stringMember(json, "pages", 256);
            const bool sign = flagMember(json, "sign");
            // Found out before the document is touched: asking for a signature without a
            // certificate is refused, not answered with an unsigned file.
            if (sign && settings_.signer == nullptr) {
                refuse(400, "sign", "sign: this designer was started without a certificate (--certificate)");
            }
            kelvarion_stamp stamp;
            // Fills in the defaults and therefore comes before the assignments. The stamp holds
            // pointers to seal and pages, so both have to live until kelvarion_stamp_file returns.
            kelvarion_stamp_init(&stamp);
            stamp.seal = &seal;
            // No pages given means null, which leaves the choice to the library; an empty string
            // would be a list without a page.
            stamp.pages = pages.empty() ? nullptr : pages.c_str();
            stamp.across = flagMember(json, "across") ? 1 : 0;
            stamp.corner = cornerOf(stringMember(json, "corner", 16));
            stamp.x = numberMember(json, "x", 0);
            stamp.y = numberMember(json, "y", 0);
            stamp.rotation = numberMember(json, "rotation", 0);
            stamp.opacity = numberMember(json, "opacity", 1);
            // An image that records no resolution is taken at the one its
            // page was measured with.
            stamp.dpi = document->kind == KELVARION_DOCUMENT_KIND_PDF ? 0 : DocumentShelf::kImageDpi;
            stamp.signer = sign ? settings_.signer : nullptr;
            Bytes stamped;
            uint32_t notices = 0;
            // Gives the stamped document back in memory, for which the output path is null.
            check(kelvarion_stamp_file(lease.get(), &stamp, document->file.c_str(), nullptr, &stamped.data, &stamped.size,
                                       &notices),
                  lease);
            std::string bytes = stamped.text();
            // Kept as a document of its own, so that the page can stamp or
            // sign it again (another party, another page).
            const std::shared_ptr<const Document> result = documents_.add(bytes);
            // bytes is moved away only now, after the shelf has been given it; the other way
            // round, an empty document would be kept.
            Response response = bytesResponse(documentType(document->kind), std::move(bytes),
                                              std::string(sign ? "signed." : "stamped.") + documentExtension(document->kind));
            response.headers.emplace_back("X-Kelvarion-Document", result->id);
            const std::string notice = kelvarion_context_notice(lease.get());
            // In base64 because a notice may hold characters or line breaks a header cannot carry;
            // the page has to decode it. Without a notice the header is left out.
            if (!notice.empty()) response.headers.emplace_back("X-Kelvarion-Notice", base64(notice));
            return response;
        }
        refuse(404, "", "no such request");
    }
    // Also reached by a known path with the wrong method, such as a GET of /api/preview, which is
    // answered as not found.
    refuse(404, "", "no such request");
}

}  // namespace kelvarion::serve
