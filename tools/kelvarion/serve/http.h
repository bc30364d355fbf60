// A request to the designer and its answer, as plain values: what the HTTP
// server hands over and sends back, and what tests and the fuzz target
// build without a socket.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelvarion::serve {

struct Request {
    std::string method;                         // "GET", "POST", ...
    std::string path;                           // without the query: "/api/preview"
    std::map<std::string, std::string> query;   // decoded parameters (the last of a repeated one)
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::string header(const std::string& lowerCaseName) const {
        const auto found = headers.find(lowerCaseName);
        return found == headers.end() ? std::string() : found->second;
    }
    std::string parameter(const std::string& name) const {
        const auto found = query.find(name);
        return found == query.end() ? std::string() : found->second;
    }
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace kelvarion::serve
