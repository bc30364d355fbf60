/*
 * Lends library contexts to requests and keeps the uploaded pictures they draw with.
 * ContextPool::lease hands out an idle context or makes one, and the lease's destructor gives it
 * back with its registered emblems still on it. emblemNumber ties the two stores together: it
 * looks a picture up on the shelf the first time a context needs it and remembers the number the
 * library gave it there. The shelf and the pool have a mutex each; a leased slot has none, since
 * it belongs to one lease.
 */
#include "serve/contexts.h"

#include <algorithm>
#include <new>
#include <string>

namespace kelvarion::serve {

uint64_t PictureShelf::add(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        throw FieldError("emblem", "emblem: a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                       " pixels; 1 to " + std::to_string(kMaxSide) + " either way are taken");
    }
    // Widened to size_t before multiplying; at the largest side this is 1024 x 1024 x 4 = 4194304
    // bytes.
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        throw FieldError("emblem", "emblem: " + std::to_string(rgba.size()) + " bytes are not " +
                                       std::to_string(width) + " x " + std::to_string(height) + " RGBA pixels");
    }
    auto picture = std::make_shared<Picture>();
    picture->width = width;
    picture->height = height;
    picture->rgba = std::move(rgba);
    std::lock_guard lock(mutex_);
    // Numbers only go up and the map is sorted by them, so begin() is the oldest picture: adding
    // the 65th drops the first.
    const uint64_t number = next_++;
    pictures_[number] = std::move(picture);
    while (pictures_.size() > kMaxPictures) pictures_.erase(pictures_.begin());
    return number;
}

// The caller shares ownership, so a picture it holds stays valid even if add drops it from the
// shelf meanwhile.
std::shared_ptr<const Picture> PictureShelf::find(uint64_t number) const {
    std::lock_guard lock(mutex_);
    const auto found = pictures_.find(number);
    return found == pictures_.end() ? nullptr : found->second;
}

// A context and the pictures registered on it, the most recently used
// last; a context keeps a few, so that a seal being typed into does not
// register its picture again at each key.
struct ContextLease::Slot {
    static constexpr std::size_t kKeptPictures = 4;

    kelvarion_context* context = nullptr;
    std::list<std::pair<uint64_t, uint32_t>> registered;  // picture, emblem number

    Slot() {
        if (kelvarion_context_create(&context) != KELVARION_OK) throw std::bad_alloc();
    }
    ~Slot() { kelvarion_context_free(context); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

ContextLease::ContextLease(ContextPool& pool, std::unique_ptr<Slot> slot) : pool_(&pool), slot_(std::move(slot)) {}

// Leaves the other lease without a slot, which is how its destructor knows not to give the context
// back a second time.
ContextLease::ContextLease(ContextLease&& other) noexcept : pool_(other.pool_), slot_(std::move(other.slot_)) {}

ContextLease::~ContextLease() {
    if (slot_) pool_->giveBack(std::move(slot_));
}

kelvarion_context* ContextLease::get() const { return slot_->context; }

uint32_t ContextLease::emblemNumber(const EmblemChoice& emblem) {
    switch (emblem.kind) {
    case EmblemChoice::Kind::None: return 0;
    case EmblemChoice::Kind::Star: return KELVARION_EMBLEM_STAR;
    case EmblemChoice::Kind::Picture: break;
    }
    auto& registered = slot_->registered;
    const auto known = std::find_if(registered.begin(), registered.end(),
                                    [&](const auto& entry) { return entry.first == emblem.picture; });
    if (known != registered.end()) {
        // Moves the entry to the end without copying it; known stays valid, and the front remains
        // the least recently used.
        registered.splice(registered.end(), registered, known);
        return known->second;
    }
    const std::shared_ptr<const Picture> picture = pool_->pictures_.find(emblem.picture);
    if (!picture) {
        throw FieldError("emblem", "emblem: picture " + std::to_string(emblem.picture) +
                                       " is not one uploaded to this designer (or no longer kept); upload it again");
    }
    uint32_t number = 0;
    if (kelvarion_emblem_add_rgba(slot_->context, picture->width, picture->height, picture->rgba.data(),
                                  static_cast<std::size_t>(picture->width) * 4, &number) != KELVARION_OK) {
        throw libraryFieldError(message());
    }
    registered.emplace_back(emblem.picture, number);
    // The new entry is already at the back, so with a fifth picture the front one goes, from the
    // library and the list alike.
    if (registered.size() > Slot::kKeptPictures) {
        kelvarion_emblem_remove(slot_->context, registered.front().second);
        registered.pop_front();
    }
    return number;
}

ContextPool::ContextPool(const PictureShelf& pictures) : pictures_(pictures) {}

ContextPool::~ContextPool() = default;

ContextLease ContextPool::lease() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            // The context given back last goes out first. The lock is released before a new one is
            // created below, so a slow creation holds up nobody else.
            std::unique_ptr<ContextLease::Slot> slot = std::move(idle_.back());
            idle_.pop_back();
            return ContextLease(*this, std::move(slot));
        }
    }
    return ContextLease(*this, std::make_unique<ContextLease::Slot>());
}

void ContextPool::giveBack(std::unique_ptr<ContextLease::Slot> slot) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(slot));
}

}  // namespace kelvarion::serve
