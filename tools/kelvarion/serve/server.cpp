/*
 * Runs the designer behind httplib: binds the address, builds the settings, installs the handlers
 * and then blocks until the server stops. A request is copied into a plain Request and shown to
 * designer.admit; if it is let through, GET and POST go on to designer.handle, and the Response is
 * copied back. Binding comes before the settings are finished because the accepted origins contain
 * the port really obtained. SignalWatch is made last, just before listening, and ends the server
 * from a thread of its own.
 */
#include "serve/server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "serve/designer.h"
#include "serve/documents.h"

namespace kelvarion::serve {

namespace {

// Idle keep-alive connections hold a thread each; rendering holds a
// context, not a thread, so the pool can be far larger than the cores.
constexpr std::size_t kThreads = 96;

// An IPv6 address needs brackets in a URL, or its colons would run into the one before the port:
// "::1" becomes "[::1]".
std::string urlHost(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// Copies httplib's request into the designer's form. Both maps hold one value for a name, so the
// last of a repeated header or parameter wins. The admission check passes false for withBody, as
// the body has not been read by then.
Request requestOf(const httplib::Request& from, bool withBody) {
    Request request;
    request.method = from.method;
    request.path = from.path;
    for (const auto& [name, value] : from.params) request.query[name] = value;
    for (const auto& [name, value] : from.headers) {
        std::string lower = name;
        // The unsigned char matters: tolower is undefined for the negative values a plain char can
        // hold.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers[lower] = value;
    }
    if (withBody) request.body = from.body;
    return request;
}

void send(const Response& response, httplib::Response& to) {
    to.status = response.status;
    for (const auto& [name, value] : response.headers) to.set_header(name, value);
    to.set_content(response.body, response.contentType);
}

// The signals that end the server wait for a thread of their own, which
// stops it; every other thread has them blocked.
class SignalWatch {
public:
    // The signals are blocked before any thread starts, since a new thread inherits the mask of
    // its maker; sigwait also needs them blocked. A SignalWatch must therefore exist before the
    // server starts its pool.
    explicit SignalWatch(httplib::Server& server) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
        // Writing to a connection the browser has closed then fails with an error instead of
        // ending the process.
        signal(SIGPIPE, SIG_IGN);
        watcher_ = std::thread([this, &server] {
            int received = 0;
            sigwait(&signals_, &received);
            // done_ tells a real signal from the destructor's wake-up, after which there is
            // nothing left to stop.
            if (!done_) server.stop();
        });
    }
    ~SignalWatch() {
        // Wakes the watcher when the server stopped by itself.
        done_ = true;
        // Sent to the watcher alone. The signal is blocked there, so it stays pending until
        // sigwait takes it, even if the watcher has not reached sigwait yet.
        pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
        // The old mask returns after the join, so the wake-up signal has been dealt with by then.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // The watcher's lambda holds this, so the object must stay where it was made.
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    sigset_t signals_{}, previous_{};
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

}  // namespace

bool isLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

void serveDesigner(const ServeOptions& options) {
    // Declared first so that it is destroyed last: the folder outlives the designer that works in
    // it.
    UploadFolder uploads;
    httplib::Server server;
    // httplib calls this when it begins to listen and owns the pool it gets, so the threads start
    // after SignalWatch has blocked the signals.
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server.set_keep_alive_timeout(3);
    server.set_read_timeout(10);
    server.set_write_timeout(30);
    server.set_tcp_nodelay(true);
    // Bodies past the largest limit are refused (413) before they are read.
    DesignerSettings settings;
    settings.maxUpload = options.maxUpload;
    // httplib has one limit for all requests, so it must be the larger of the two.
    server.set_payload_max_length(std::max(settings.maxUpload, settings.maxRequest));

    const std::string host = options.listen == "localhost" ? "127.0.0.1" : options.listen;
    // Port 0 asks the system for a free port. Either way of binding leaves a value of zero or less
    // on failure, which the test below catches.
    const int port = options.port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, options.port) ? options.port : -1);
    if (port <= 0) {
        throw std::runtime_error("cannot listen on " + urlHost(host) + ":" + std::to_string(options.port) +
                                 " (in use, or not an address of this machine)");
    }

    // A new token for each start, so an address printed by an earlier run no longer fits.
    settings.token = randomHex();
    settings.store = options.store;
    settings.signer = options.signer;
    settings.signerName = options.signerName;
    const std::string portText = ":" + std::to_string(port);
    settings.origins.push_back("http://" + urlHost(host) + portText);
    // A server bound to all addresses can be reached under names that no fixed list of origins
    // could hold.
    const bool anyAddress = host == "0.0.0.0" || host == "::";
    settings.originMatchesHost = anyAddress;
    // A browser treats these names as different origins although they may reach the same server,
    // so each is listed with the port.
    if (isLoopback(host) || anyAddress) {
        settings.origins.push_back("http://localhost" + portText);
        settings.origins.push_back("http://127.0.0.1" + portText);
        settings.origins.push_back("http://[::1]" + portText);
    }
    // The settings are moved from here on; the token is read back through designer.settings()
    // below.
    Designer designer(std::move(settings), uploads.path());

    // The token and Origin are checked, and an announced body measured,
    // before the body is read.
    server.set_pre_routing_handler([&designer](const httplib::Request& req, httplib::Response& res) {
        // Stays 0 when the request announces no length.
        std::size_t length = 0;
        const std::string announced = req.get_header_value("Content-Length");
        if (!announced.empty()) {
            // A length too long to be a number is past every limit.
            length = announced.size() > 18 || announced.find_first_not_of("0123456789") != std::string::npos
                         ? SIZE_MAX
                         : static_cast<std::size_t>(std::stoull(announced));
        }
        if (std::optional<Response> refused = designer.admit(requestOf(req, false), length)) {
            addSecurityHeaders(*refused);
            // The refused body may still be on its way; on a connection kept open its bytes would
            // be taken for the next request.
            refused->headers.emplace_back("Connection", "close");
            send(*refused, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto answer = [&designer](const httplib::Request& req, httplib::Response& res) {
        send(designer.handle(requestOf(req, true)), res);
    };
    // One pattern takes all paths, so choosing what a path means is left to the designer.
    server.Get(".*", answer);
    server.Post(".*", answer);
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // httplib calls this for every answer of status 400 or more: the
        // designer's own answers have their body already, httplib's own
        // refusals (a body over the limit: 413) get the designer's form.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Response response;
        response.status = res.status;
        response.body = res.status == 413 ? "{\"error\":\"the request is larger than this designer takes\",\"field\":\"\"}"
                                          : "{\"error\":\"refused\",\"field\":\"\"}";
        addSecurityHeaders(response);
        send(response, res);
        return httplib::Server::HandlerResponse::Handled;
    }));

    if (!isLoopback(host)) {
        std::fprintf(stderr,
                     "kelvarion: warning: listening on %s, not on the loopback address: anyone who can reach this "
                     "machine and learns the address below can use the designer, its template store and its "
                     "certificate; the connection is plain HTTP, not encrypted\n",
                     host.c_str());
    }
    // The address for all interfaces is not one to open in a browser, so the loopback address is
    // printed in its place.
    std::printf("kelvarion serve: the seal designer is at http://%s%s/?token=%s\n", urlHost(anyAddress ? "127.0.0.1" : host).c_str(),
                portText.c_str(), designer.settings().token.c_str());
    std::printf("(stop it with Ctrl-C)\n");
    // Output to a pipe or file is held in a buffer, and the call below blocks, so the address
    // might otherwise not appear until the end.
    std::fflush(stdout);

    SignalWatch watch(server);
    // Returns true after an orderly stop. If this throws, the destructor of watch wakes and joins
    // its thread first.
    if (!server.listen_after_bind()) throw std::runtime_error("the server stopped on an error");
}

}  // namespace kelvarion::serve
