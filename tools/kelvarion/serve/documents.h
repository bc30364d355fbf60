// Documents uploaded to be stamped: each kept as a file of a private folder
// (made at start, mode 0700, removed with everything in it at exit) under a
// random name the server chose, with its pages' sizes; the pages drawn as
// pictures by poppler for the page to show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelvarion_seal.h"

namespace kelvarion::serve {

struct PageSize {
    double width = 0, height = 0;  // mm, as the page is seen (its rotation applied)
};

struct Document {
    std::string id;                // 32 hex digits
    kelvarion_document_kind kind = KELVARION_DOCUMENT_KIND_UNKNOWN;
    std::filesystem::path file;
    std::size_t bytes = 0;
    std::vector<PageSize> pages;
    double dpi = 0;                // an image's resolution as stamping takes it
};

// The private folder, removed with its files when the object goes.
class UploadFolder {
public:
    UploadFolder();  // std::runtime_error when it cannot be made
    ~UploadFolder();
    UploadFolder(const UploadFolder&) = delete;
    UploadFolder& operator=(const UploadFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class DocumentShelf {
public:
    static constexpr std::size_t kMaxDocuments = 16;   // the oldest goes when more come
    static constexpr uint32_t kMaxPictureWidth = 2400;  // pixels of a page's picture
    // An image that records no resolution is taken at this many dpi.
    static constexpr double kImageDpi = 300;

    explicit DocumentShelf(const std::filesystem::path& folder) : folder_(folder) {}

    // Keeps the bytes as a document; FieldError ("document") for what is no
    // PDF, PNG or JPEG that can be read.
    std::shared_ptr<const Document> add(const std::string& bytes);
    std::shared_ptr<const Document> find(const std::string& id) const;

    // Page `page` (from 1) as a PNG picture `width` pixels wide.
    std::string pagePicture(const Document& document, uint32_t page, uint32_t width) const;

private:
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Document>> documents_;
    std::vector<std::string> order_;  // oldest first
};

// A PNG of 8-bit RGB rows, for pictures of pages.
std::string encodeRgbPng(uint32_t width, uint32_t height, const uint8_t* rows, std::size_t stride);

// 32 random hex digits from the system's random source.
std::string randomHex();

}  // namespace kelvarion::serve
