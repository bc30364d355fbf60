// kelvarion serve: the seal designer in the browser. Its options, the
// signer it may sign with (the stamp command's signing options: a password
// is read from a file, the environment or the terminal, never from the
// command line), and the server itself (serve/server.cpp, in the module
// kelvarion-serve.so that this command loads).
#include <CLI/CLI.hpp>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/errors.h"
#include "cli/library_module.h"
#include "cli/signing_options.h"
#include "commands/commands.h"
#include "serve/server.h"

namespace kelvarion::cli {
namespace {

struct ServeCommandOptions {
    int port = 8470;
    std::string listen;
    std::string store;
    double maxUploadMb = 64;
    SigningOptions signing;
};

// A one-page PDF to sign once at start, so that a wrong password or a key
// that must not sign is said before the page is opened, not at its first
// signature.
std::string trialDocument() {
    std::string pdf = "%PDF-1.7\n";
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> >>",
    };
    std::string xref = "xref\n0 4\n0000000000 65535 f \n";
    for (int i = 0; i < 3; ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t start = pdf.size();
    pdf += xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    return pdf;
}

void trySigner(const kelvarion_signer& signer) {
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) throw OperationError("no context of the library");
    const std::unique_ptr<kelvarion_context, void (*)(kelvarion_context*)> owner(context, kelvarion_context_free);
    kelvarion_seal seal;
    kelvarion_seal_init(&seal);
    seal.width = seal.height = 10;
    seal.borderWidth = 1;
    kelvarion_stamp stamp;
    kelvarion_stamp_init(&stamp);
    stamp.seal = &seal;
    stamp.x = stamp.y = 20;
    stamp.signer = &signer;
    const std::string pdf = trialDocument();
    uint8_t* data = nullptr;
    std::size_t size = 0;
    if (kelvarion_stamp_bytes(context, &stamp, reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size(), nullptr, &data,
                              &size, nullptr) != KELVARION_OK) {
        throw UsageError(std::string("the certificate cannot sign: ") + kelvarion_context_message(context));
    }
    kelvarion_bytes_free(data);
}

void serve(const ServeCommandOptions& o) {
    serve::ServeOptions options;
    options.port = o.port;
    if (!o.listen.empty()) {
        options.listen = o.listen;
        options.listenChosen = true;
    }
    options.store = o.store;
    if (!(o.maxUploadMb >= 1 && o.maxUploadMb <= 1024)) throw UsageError("--max-upload: 1 to 1024 MB");
    options.maxUpload = static_cast<std::size_t>(o.maxUploadMb * 1024 * 1024);
    // Each stamped document is signed in a field of its own; two-step
    // signing has no place in a page.
    if (!o.signing.prepare.empty() || !o.signing.reserve.empty()) {
        throw UsageError("--prepare: two-step signing is the stamp command's; the designer signs at once");
    }
    if (!o.signing.field.empty()) throw UsageError("--field: the designer names each signature's field itself");
    const SignerRequest signer(o.signing);
    if (signer.get() != nullptr) {
        trySigner(*signer.get());
        options.signer = signer.get();
        const std::size_t slash = o.signing.certificate.find_last_of('/');
        options.signerName =
            slash == std::string::npos ? o.signing.certificate : o.signing.certificate.substr(slash + 1);
    }
    // The server lives in a module of its own, so that no other command
    // loads the HTTP server, the PDF renderer and their libraries.
    using ServeDesigner = int (*)(const serve::ServeOptions*, char*, std::size_t);
    void* module = openBesideSealLibrary("kelvarion-serve.so", "start the designer");
    const auto serveDesigner = reinterpret_cast<ServeDesigner>(dlsym(module, "kelvarion_serve_designer"));
    if (serveDesigner == nullptr) throw OperationError("cannot start the designer: kelvarion-serve.so has no server");
    char message[512] = "";
    if (serveDesigner(&options, message, sizeof message) != 0) throw OperationError(message);
}

}  // namespace

void addServeCommand(CLI::App& app, Action& action, Detail detail) {
    auto o = std::make_shared<ServeCommandOptions>();
    CLI::App* command = app.add_subcommand("serve", "the seal designer in the browser: fields, live preview, "
                                                    "downloads, templates, stamping and signing");
    if (detail == Detail::Summary) return;
    command->add_option("--port", o->port, "the port to listen on (0: any free one)")->capture_default_str()
        ->check(CLI::Range(0, 65535));
    command->add_option("--listen", o->listen,
                        "the address to listen on instead of 127.0.0.1 (anyone who can reach it and learns the "
                        "token can use the designer)")
        ->type_name("ADDRESS");
    command->add_option("--store", o->store, "the template store file (default: the library's own store)")
        ->type_name("FILE");
    command->add_option("--max-upload", o->maxUploadMb, "the largest document or picture taken, MB")
        ->capture_default_str();
    addSigningOptions(*command, o->signing);
    command->footer("Prints the designer's address with its token, which every request must carry; uploads are kept "
                    "in a private folder removed at exit.\nExample: kelvarion serve --port 8470");
    command->callback([o, &action] { action = [o] { serve(*o); }; });
}

}  // namespace kelvarion::cli
