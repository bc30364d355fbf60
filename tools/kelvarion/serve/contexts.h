// The library's contexts the designer draws with: one per request being
// answered (a context is used from one thread at a time), kept for the next
// request, each with the uploaded pictures it has registered as emblems.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kelvarion_seal.h"
#include "serve/seal_json.h"

namespace kelvarion::serve {

// A picture the page uploaded as an emblem: RGBA, the top row first.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The pictures uploaded so far, by the number each was given.
class PictureShelf {
public:
    static constexpr uint32_t kMaxSide = 1024;    // pixels either way
    static constexpr std::size_t kMaxPictures = 64;  // the oldest goes when more come

    // FieldError for a picture of no pixels, too large, or whose bytes are
    // not width x height x 4.
    uint64_t add(uint32_t width, uint32_t height, std::vector<uint8_t> rgba);
    std::shared_ptr<const Picture> find(uint64_t number) const;

private:
    mutable std::mutex mutex_;
    std::map<uint64_t, std::shared_ptr<const Picture>> pictures_;
    uint64_t next_ = 1;
};

class ContextPool;

// A context lent to one request; it goes back to the pool when the lease
// ends.
class ContextLease {
public:
    ContextLease(ContextLease&& other) noexcept;
    ContextLease& operator=(ContextLease&&) = delete;
    ~ContextLease();

    kelvarion_context* get() const;
    std::string message() const { return kelvarion_context_message(get()); }

    // The seal's emblem number on this context: the star, none, or the
    // uploaded picture registered here first. FieldError for a picture
    // number the page was never given.
    uint32_t emblemNumber(const EmblemChoice& emblem);

private:
    friend class ContextPool;
    struct Slot;
    ContextLease(ContextPool& pool, std::unique_ptr<Slot> slot);

    ContextPool* pool_;
    std::unique_ptr<Slot> slot_;
};

class ContextPool {
public:
    explicit ContextPool(const PictureShelf& pictures);
    ~ContextPool();
    ContextPool(const ContextPool&) = delete;
    ContextPool& operator=(const ContextPool&) = delete;

    // std::bad_alloc when the library cannot make a context.
    ContextLease lease();

private:
    friend class ContextLease;
    void giveBack(std::unique_ptr<ContextLease::Slot> slot);

    const PictureShelf& pictures_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<ContextLease::Slot>> idle_;
};

}  // namespace kelvarion::serve
