// What the two forms of File share: ownership and appending.
#include "store/platform_file.h"

namespace kelvarion::store {

File::File(File&& other) noexcept : handle_(other.handle_), appended_(other.appended_) {
    // Otherwise both objects would close the same handle.
    other.handle_ = kNone;
}

File& File::operator=(File&& other) noexcept {
    // A self-move would otherwise close the file it should keep.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        appended_ = other.appended_;
        other.handle_ = kNone;
    }
    return *this;
}

File::~File() { close(); }

bool File::appendAll(const void* buffer, std::size_t size) {
    if (!writeAt(buffer, size, appended_)) return false;
    // Moves only after a full write: appends of 5 and 3 bytes land at 0 and 5.
    appended_ += static_cast<int64_t>(size);
    return true;
}

}  // namespace kelvarion::store
