// The designer's server as a module of its own (kelvarion-serve.so), which
// `kelvarion serve` loads when it runs: the HTTP server, the PDF renderer
// and the image libraries it links stay out of every other command's
// start-up.
#include <cstddef>
#include <cstring>
#include <exception>

#include "serve/server.h"

// Serves until a signal ends it: 0; 1 when it cannot listen, with the reason
// in `message` (cut to `size` bytes with its terminating zero).
extern "C" __attribute__((visibility("default"))) int kelvarion_serve_designer(
    const kelvarion::serve::ServeOptions* options, char* message, std::size_t size) noexcept {
    const auto say = [&](const char* what) {
        if (size == 0) return;
        std::strncpy(message, what, size - 1);
        message[size - 1] = '\0';
    };
    try {
        kelvarion::serve::serveDesigner(*options);
        return 0;
    } catch (const std::exception& error) {
        say(error.what());
    } catch (...) {
        say("the designer's server failed");
    }
    return 1;
}
