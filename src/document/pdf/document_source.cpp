/*
 * Presents an optional input document and bytes held in memory as one seekable file for QPDF. A
 * single position counts across both: below the document's size, bytes come from a cached window
 * of it, and from there on out of the tail. Seeks and steps back only move the position; the
 * window is loaded when a read needs it. Neither source is owned here, so both have to stay alive
 * as long as this object reads.
 */
#include "document/pdf/document_source.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace kelvarion::document {

namespace {

class JoinedInput : public InputSource {
public:
    JoinedInput(const InputDocument* prefix, std::string_view tail, std::string name)
        : prefix_(prefix), prefixSize_(prefix != nullptr ? prefix->size() : 0), tail_(tail), name_(std::move(name)) {}

    // Returns the offset of the first line-end character at or after the position and leaves the
    // position behind the whole run of them: from 0 in "ab\r\n\ncd" it returns 2 and stops at 5.
    // Without a line end it returns the position it reached.
    qpdf_offset_t findAndSkipNextEOL() override {
        char c = 0;
        for (;;) {
            if (read(&c, 1) == 0) return position_;
            if (c == '\r' || c == '\n') break;
        }
        const qpdf_offset_t eol = position_ - 1;
        while (read(&c, 1) == 1) {
            if (c != '\r' && c != '\n') {
                // The character that ended the run belongs to the next line, so it is given back.
                --position_;
                break;
            }
        }
        return eol;
    }
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return position_; }
    void seek(qpdf_offset_t offset, int whence) override {
        const qpdf_offset_t from = whence == SEEK_END ? size() : whence == SEEK_CUR ? position_ : 0;
        if (offset < -from) throw std::runtime_error(name_ + ": seek before the start of the file");
        // A stream's /Length can send QPDF past any offset a file has: it
        // reads nothing there, as from a file, and looks for the stream's
        // end itself.
        if (offset > std::numeric_limits<qpdf_offset_t>::max() - from) {
            position_ = std::numeric_limits<qpdf_offset_t>::max();
            return;
        }
        position_ = from + offset;
    }
    void rewind() override { position_ = 0; }
    // Returns fewer bytes than asked for only when the end is reached, and 0 from a position at or
    // past it. One call can span several windows and cross from the document into the tail, since
    // each pass copies only what its current piece still holds.
    size_t read(char* buffer, size_t length) override {
        last_offset = position_;
        std::size_t done = 0;
        while (done < length && position_ < size()) {
            std::size_t n = 0;
            if (position_ < prefixSize_) {
                if (position_ < windowAt_ || position_ >= windowAt_ + static_cast<qpdf_offset_t>(window_.size())) {
                    // (Aligned, so that QPDF's steps back stay in it.)
                    windowAt_ = position_ & ~static_cast<qpdf_offset_t>(kWindow - 1);
                    // (Read into the same buffer: a large block freed and
                    // allocated again each time makes malloc tidy up all
                    // of QPDF's small ones.)
                    window_.resize(kWindow);
                    // The document's last window is usually shorter than kWindow; cutting it to
                    // the bytes really read keeps the range check above from accepting stale ones.
                    window_.resize(prefix_->readInto(windowAt_, window_.data(), kWindow));
                    if (window_.empty()) throw std::runtime_error(name_ + ": the document can no longer be read");
                }
                const auto from = static_cast<std::size_t>(position_ - windowAt_);
                n = std::min(length - done, window_.size() - from);
                std::memcpy(buffer + done, window_.data() + from, n);
            } else {
                const auto from = static_cast<std::size_t>(position_ - prefixSize_);
                n = std::min(length - done, tail_.size() - from);
                std::memcpy(buffer + done, tail_.data() + from, n);
            }
            done += n;
            position_ += static_cast<qpdf_offset_t>(n);
        }
        return done;
    }
    // The character can be ignored: the next read fetches the same byte again.
    void unreadCh(char) override {
        if (position_ > 0) --position_;
    }

private:
    // A power of two, as the masking in read() needs: position 70000 falls in the window that
    // starts at 65536.
    static constexpr std::size_t kWindow = 1 << 16;
    qpdf_offset_t size() const { return prefixSize_ + static_cast<qpdf_offset_t>(tail_.size()); }

    const InputDocument* prefix_;
    // 0 without a prefix, so reads then go straight to the tail and the null pointer is never
    // followed.
    qpdf_offset_t prefixSize_;
    std::string_view tail_;
    std::string name_;
    qpdf_offset_t position_ = 0;
    std::string window_;
    qpdf_offset_t windowAt_ = 0;
};

}  // namespace

std::shared_ptr<InputSource> documentSource(const InputDocument* prefix, std::string_view tail, const std::string& name) {
    return std::make_shared<JoinedInput>(prefix, tail, name);
}

}  // namespace kelvarion::document
