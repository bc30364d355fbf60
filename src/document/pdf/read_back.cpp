#include "document/pdf/read_back.h"

#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "document/pdf/page_tree.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

// The input's bytes and the update's as one file, for QPDF: the input read
// through a window of its own (QPDF reads a few dozen bytes at a time), so
// that the input's stream is only ever read at offsets asked for.
class JoinedInput : public InputSource {
public:
    JoinedInput(const InputDocument* prefix, std::string_view tail, std::string name)
        : prefix_(prefix), prefixSize_(prefix != nullptr ? prefix->size() : 0), tail_(tail), name_(std::move(name)) {}

    qpdf_offset_t findAndSkipNextEOL() override {
        char c = 0;
        for (;;) {
            if (read(&c, 1) == 0) return position_;
            if (c == '\r' || c == '\n') break;
        }
        const qpdf_offset_t eol = position_ - 1;
        while (read(&c, 1) == 1) {
            if (c != '\r' && c != '\n') {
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
        position_ = from + offset;
    }
    void rewind() override { position_ = 0; }
    size_t read(char* buffer, size_t length) override {
        last_offset = position_;
        std::size_t done = 0;
        while (done < length && position_ < size()) {
            std::size_t n = 0;
            if (position_ < prefixSize_) {
                if (position_ < windowAt_ || position_ >= windowAt_ + static_cast<qpdf_offset_t>(window_.size())) {
                    window_ = prefix_->read(position_, 1 << 16);
                    windowAt_ = position_;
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
    void unreadCh(char) override {
        if (position_ > 0) --position_;
    }

private:
    qpdf_offset_t size() const { return prefixSize_ + static_cast<qpdf_offset_t>(tail_.size()); }

    const InputDocument* prefix_;
    qpdf_offset_t prefixSize_;
    std::string_view tail_;
    std::string name_;
    qpdf_offset_t position_ = 0;
    std::string window_;
    qpdf_offset_t windowAt_ = 0;
};

std::string pageText(int32_t position) { return "page " + std::to_string(position); }

// Why the page does not carry the stamp, or empty.
std::string stampProblem(QPDFObjectHandle page, const PageTree& tree, const ReadBack::Stamp& stamp) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    QPDFObjectHandle last = contents.isArray() && contents.getArrayNItems() > 0
                                ? contents.getArrayItem(contents.getArrayNItems() - 1)
                                : contents;
    if (!last.isStream() || rawStreamBytes(last) != stamp.content) return "its content does not end with the stamp";
    QPDFObjectHandle resources = tree.inherited(stamp.position, "/Resources");
    QPDFObjectHandle form = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
    form = form.isDictionary() ? form.getKey(stamp.formName) : QPDFObjectHandle::newNull();
    if (!form.isStream() || rawStreamBytes(form) != stamp.form) return "the stamp's form is not the mark";
    return {};
}

std::string widgetProblem(QPDFObjectHandle page, const ReadBack::Widget& widget) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        if (!annotation.isDictionary()) continue;
        QPDFObjectHandle appearance = annotation.getKey("/AP");
        appearance = appearance.isDictionary() ? appearance.getKey("/N") : QPDFObjectHandle::newNull();
        if (appearance.isStream() && rawStreamBytes(appearance) == widget.appearance) return {};
    }
    return "it has no annotation showing the signature's appearance";
}

}  // namespace

std::string rawStreamBytes(QPDFObjectHandle stream) {
    const std::shared_ptr<Buffer> data = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

void checkReadBack(const InputDocument* prefix, std::string_view tail, const ReadBack& expected,
                   const std::string& name) {
    auto fail = [&](const std::string& why) {
        badDocument(name + " does not read back as it was stamped (" + why +
                    "): it is damaged in a way readers would not agree on; repair it first (qpdf in.pdf out.pdf)");
    };
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processInputSource(std::make_shared<JoinedInput>(prefix, tail, "the stamped document"));
        if (pdf.anyWarnings()) fail("QPDF: " + pdf.getWarnings().front().getMessageDetail());
        PageTree tree(pdf, "the stamped document");
        if (tree.needsRepair()) fail("its page tree still needs repairs");
        if (tree.count() != expected.pages) {
            fail("it has " + std::to_string(tree.count()) + " pages, not " + std::to_string(expected.pages));
        }
        for (const ReadBack::Stamp& stamp : expected.stamps) {
            const std::string problem = stampProblem(tree.page(stamp.position), tree, stamp);
            if (!problem.empty()) fail(pageText(stamp.position) + ": " + problem);
        }
        for (const ReadBack::Widget& widget : expected.widgets) {
            const std::string problem = widgetProblem(tree.page(widget.position), widget);
            if (!problem.empty()) fail(pageText(widget.position) + ": " + problem);
        }
        if (pdf.anyWarnings()) fail("QPDF: " + pdf.getWarnings().front().getMessageDetail());
    } catch (const StampError& error) {
        // (The tree's own message names the stamped document.)
        const std::string what = error.what();
        if (what.find("does not read back") != std::string::npos) throw;
        fail(what.substr(what.find(": ") + 2));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        fail(std::string("QPDF: ") + error.what());
    }
}

}  // namespace kelvarion::document
