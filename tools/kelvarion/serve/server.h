// `kelvarion serve`: the designer over HTTP (cpp-httplib), on the loopback
// address unless told otherwise, until SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <cstddef>
#include <string>

#include "kelvarion_seal.h"

namespace kelvarion::serve {

struct ServeOptions {
    std::string listen = "127.0.0.1";  // the address to listen on
    bool listenChosen = false;         // --listen was given
    int port = 8470;                   // 0: any free port
    std::string store;                 // "": the library's own store
    std::size_t maxUpload = std::size_t{64} << 20;
    const kelvarion_signer* signer = nullptr;
    std::string signerName;
};

// Serves until a signal ends it; the uploads' folder is removed then.
// Prints the designer's address (with its token) on standard output once
// it listens. Throws std::runtime_error when it cannot listen.
void serveDesigner(const ServeOptions& options);

// Whether an address is one of the loopback ones (127.0.0.0/8, ::1,
// localhost).
bool isLoopback(const std::string& address);

}  // namespace kelvarion::serve
