// The seal designer's answers without a socket: the rules every request
// passes (token, Origin, method, size), what a field may hold, and the
// preview being the library's own SVG. The browser test drives the same
// answers through Chromium.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kelvarion_seal.h"
#include "serve/designer.h"
#include "serve/documents.h"

namespace {

namespace fs = std::filesystem;
using kelvarion::serve::Designer;
using kelvarion::serve::DesignerSettings;
using kelvarion::serve::Request;
using kelvarion::serve::Response;

// The tests hand Request objects straight to a Designer and look at the Response. post() builds a
// request that passes the checks on token, Origin and method, and a test then changes the one
// thing it is about, so a refusal can be put down to that change. admit() judges a request by a
// byte count before there is a body, and handle() answers the whole request. The preview is
// compared with what the C interface draws for the same seal, and the upload folder is also tested
// by itself, as its removal can only be seen after it is destroyed.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kOrigin = "http://127.0.0.1:8470";

class DesignerTest : public ::testing::Test {
protected:
    DesignerTest() : designer_(settings(), uploads_.path()) {}

    static DesignerSettings settings() {
        DesignerSettings s;
        s.token = kToken;
        s.origins = {kOrigin};
        // Small limits let the tests go one byte past them cheaply: 4096 bytes for ordinary
        // requests and 65536 for uploads.
        s.maxRequest = 4096;
        s.maxUpload = 1 << 16;
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the name, which is why the destructor removes what is there.
        s.store = (fs::temp_directory_path() / ("designer-test-store-" + std::to_string(::getpid()))).string();
        return s;
    }
    // remove() returns false when nothing is there, so tests that never write to the store need no
    // special case.
    ~DesignerTest() override { fs::remove(designer_.settings().store); }

    // Header names are written in lower case here and in the cases below, as the map is filled
    // directly and no parser adjusts them.
    static Request post(const std::string& path, const std::string& body) {
        Request request;
        request.method = "POST";
        request.path = path;
        request.query["token"] = kToken;
        request.headers["origin"] = kOrigin;
        request.body = body;
        return request;
    }

    // parse() throws if the body is not JSON, so each use also checks that the answer, even a
    // refusal, is JSON.
    static nlohmann::json json(const Response& response) { return nlohmann::json::parse(response.body); }

    // The order of these two matters: members are built in the order declared, and designer_ is
    // given the folder's path. They go in reverse, so the folder outlives the designer that uses
    // it.
    kelvarion::serve::UploadFolder uploads_;
    Designer designer_;
};

// ThePreviewIsTheLibrarysSvgOfTheSeal sets the same values field by field through the C interface,
// so a change here has to be made there too.
const char* const kSeal = R"({"seal":{"shape":1,"width":40,"height":40,"borderWidth":1.2,"text1":"ACME TRADING",
    "text1CharWidth":4,"text1CharHeight":5,"text1Offset":1,"text1ArcAngle":240,"emblem":"star","emblemSize":12}})";

TEST_F(DesignerTest, EveryRequestNeedsTheTokenAndChangesComeOnlyFromThePagesOrigin) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(Request&);
        int status;
    };
    // The first two cases must succeed, which shows that the others fail for their change alone.
    // The wrong token has the right length of 32, and the short one and the longer Origin catch a
    // comparison that stops at a common beginning.
    const Case cases[] = {
        {"as the page sends it", [](Request&) {}, 200},
        {"token in the header", [](Request& r) { r.query.erase("token"); r.headers["x-kelvarion-token"] = kToken; }, 200},
        {"no token", [](Request& r) { r.query.erase("token"); }, 403},
        {"a wrong token", [](Request& r) { r.query["token"] = std::string(32, 'f'); }, 403},
        {"a token one digit short", [](Request& r) { r.query["token"].pop_back(); }, 403},
        {"no Origin", [](Request& r) { r.headers.erase("origin"); }, 403},
        {"a foreign Origin", [](Request& r) { r.headers["origin"] = "http://evil.example"; }, 403},
        {"an Origin that only starts like ours", [](Request& r) { r.headers["origin"] = std::string(kOrigin) + ".evil"; }, 403},
        {"another method", [](Request& r) { r.method = "PUT"; }, 405},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one case's change does not carry over into the next.
        Request request = post("/api/preview", kSeal);
        c.change(request);
        const Response response = designer_.handle(request);
        EXPECT_EQ(response.status, c.status) << c.name << ": " << response.body;
        bool policy = false;
        // Refusals are included: the policy header has to be on the 403 and 405 answers as well as
        // on the 200.
        for (const auto& [name, value] : response.headers) policy = policy || name == "Content-Security-Policy";
        EXPECT_TRUE(policy) << c.name;
    }
    // A page read without the token is refused too, before its name is looked at.
    Request page;
    page.method = "GET";
    page.path = "/";
    EXPECT_EQ(designer_.handle(page).status, 403);
    // The token is all that is added. This GET still has no Origin and is answered, so Origin is
    // demanded of the POST requests above but not for reading a page.
    page.query["token"] = kToken;
    const Response answer = designer_.handle(page);
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find(kToken), std::string::npos);
    // The page is a template, and the token must have taken the place of this marker.
    EXPECT_EQ(answer.body.find("{{token}}"), std::string::npos);
}

TEST_F(DesignerTest, BodiesPastTheLimitsAreRefusedBeforeTheyAreRead) {
    // The body stays empty because admit() is told the size separately, so no large body has to be
    // made.
    const Request preview = post("/api/preview", "");
    // A result that tests false means the request may go on, and otherwise it holds the refusal.
    // The limit itself is allowed: 4096 passes and 4097 gives 413.
    EXPECT_FALSE(designer_.admit(preview, 4096));
    // Ends the test if there is no refusal, since the next line reads the status through the
    // result.
    ASSERT_TRUE(designer_.admit(preview, 4097));
    EXPECT_EQ(designer_.admit(preview, 4097)->status, 413);
    // Uploads have their own, larger limit.
    const Request upload = post("/api/documents", "");
    EXPECT_FALSE(designer_.admit(upload, 1 << 16));
    EXPECT_EQ(designer_.admit(upload, (1 << 16) + 1)->status, 413);
    // Without the token, the size is not even looked at.
    Request stranger = upload;
    // Clearing the query takes away the token but leaves the Origin, so the token alone decides.
    stranger.query.clear();
    // The size is far over the limit, so 403 and not 413 shows which check comes first. The shift
    // starts from a std::size_t because 1 << 40 does not fit an int.
    EXPECT_EQ(designer_.admit(stranger, std::size_t{1} << 40)->status, 403);
}

TEST_F(DesignerTest, TheFieldsMayNotNameFilesAndBadValuesNameTheirField) {
    struct Case {
        const char* path;
        const char* body;
        const char* field;
    };
    // An empty field name stands for a fault in the body as a whole, such as text that is not JSON
    // or nesting that is too deep. An unknown field, such as "colour", is named back as it was
    // sent.
    const Case cases[] = {
        {"/api/preview", R"({"seal":{"shape":1,"emblem":"/etc/passwd"}})", "emblem"},
        {"/api/preview", R"({"seal":{"shape":1,"emblem":"../emblem.bmp"}})", "emblem"},
        {"/api/preview", R"({"seal":{"shape":1,"emblem":"picture:0"}})", "emblem"},
        {"/api/preview", R"({"seal":{"shape":1,"emblem":"picture:99"}})", "emblem"},
        {"/api/conformance", R"({"seal":{"shape":1},"rule":"/etc/passwd"})", "rule"},
        {"/api/conformance", R"({"seal":{"shape":1},"rule":"x.rule"})", "rule"},
        {"/api/preview", R"({"seal":{"shape":1,"width":-5}})", "width"},
        {"/api/preview", R"({"seal":{"shape":1,"width":"wide"}})", "width"},
        {"/api/preview", R"({"seal":{"shape":1,"colour":"red"}})", "colour"},
        {"/api/preview", R"({"seal":{"shape":1,"fontPath":"/etc"}})", "fontPath"},
        {"/api/export", R"({"seal":{"shape":1,"width":40,"height":40},"format":"exe"})", "format"},
        {"/api/preview", R"({"seal":[[[[[[[[[[[[1]]]]]]]]]]]]})", ""},
        {"/api/preview", "not json", ""},
        {"/api/documents/../../etc/passwd/file", "", "document"},
    };
    for (const Case& c : cases) {
        const Response response = designer_.handle(post(c.path, c.body));
        // Any status from 400 to 499 will do. One from 500 up would mean that bad input was
        // answered as a failure of the server.
        EXPECT_GE(response.status, 400) << c.body;
        EXPECT_LT(response.status, 500) << c.body;
        // If the answer has no "field", the lookup gives a JSON null, which equals no string, not
        // even the empty one, so the case fails.
        EXPECT_EQ(json(response)["field"], c.field) << c.body << ": " << response.body;
    }
    // Not a document: said of the document, and nothing kept.
    const Response notPdf = designer_.handle(post("/api/documents", "#!/bin/sh\n"));
    EXPECT_EQ(notPdf.status, 400);
    EXPECT_EQ(json(notPdf)["field"], "document");
    // The fixture gives each test a new folder, so it is empty only if the refused upload left no
    // file behind.
    EXPECT_TRUE(fs::is_empty(uploads_.path()));
}

TEST_F(DesignerTest, ThePreviewIsTheLibrarysSvgOfTheSeal) {
    const Response response = designer_.handle(post("/api/preview", kSeal));
    ASSERT_EQ(response.status, 200) << response.body;
    const nlohmann::json answer = json(response);

    kelvarion_context* context = nullptr;
    ASSERT_EQ(kelvarion_context_create(&context), KELVARION_OK);
    kelvarion_seal seal;
    // The defaults go in first and the fields are set over them, so whatever kSeal leaves out
    // keeps its default here.
    kelvarion_seal_init(&seal);
    seal.shape = KELVARION_SHAPE_ROUND;
    seal.width = seal.height = 40;
    seal.borderWidth = 1.2;
    seal.text1 = "ACME TRADING";
    seal.text1CharWidth = 4;
    seal.text1CharHeight = 5;
    seal.text1Offset = 1;
    seal.text1ArcAngle = 240;
    seal.emblem = KELVARION_EMBLEM_STAR;
    seal.emblemSize = 12;
    uint8_t* svg = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(kelvarion_render_document(context, &seal, KELVARION_DOCUMENT_SVG, &svg, &size), KELVARION_OK);
    // The string is built from pointer and size, so the comparison covers exactly the bytes
    // returned and needs no closing zero.
    EXPECT_EQ(answer["svg"], std::string(reinterpret_cast<const char*>(svg), size));
    // The library allocated these bytes, so its own function frees them, and only after the
    // comparison has copied them.
    kelvarion_bytes_free(svg);
    kelvarion_context_free(context);
    // The width is a number in the answer and may differ a little from 40: 39.9 to 40.1 is
    // accepted.
    EXPECT_NEAR(answer["width"].get<double>(), 40, 0.1);
    EXPECT_FALSE(answer["layout"]["characters"].empty());
}

TEST(UploadFolder, IsPrivateAndGoesWithEverythingInIt) {
    // Declared outside the block so that the path is still at hand once the folder object is gone.
    fs::path folder;
    {
        kelvarion::serve::UploadFolder uploads;
        folder = uploads.path();
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permissions: 0700 gives the owner full
        // access and nobody else any.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        kelvarion::serve::DocumentShelf shelf(folder);
        // The text starts like a PDF but has no content behind its header, so add() has to fail on
        // reading it and not just on its first bytes.
        EXPECT_THROW(shelf.add("%PDF-1.7 broken"), std::exception);
        // Makes sure that the folder is not empty when uploads is destroyed, so removing just an
        // empty directory would not be enough.
        std::FILE* left = std::fopen((folder / "left").c_str(), "w");
        ASSERT_NE(left, nullptr);
        std::fclose(left);
    }
    // The block above has ended and run the destructor, so the folder must be gone along with the
    // file left in it.
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
