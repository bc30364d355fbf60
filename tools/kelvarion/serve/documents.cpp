/*
 * Takes uploaded documents in and draws pictures of their pages. The shelf tells a PDF, PNG or
 * JPEG by its bytes, writes it under a random id into the upload folder and works out its page
 * sizes in millimetres, from poppler for a PDF or from the header's pixels and resolution for an
 * image. Only then is the record entered under the shelf's mutex, where it can be found by id
 * until newer uploads push it out. Page pictures are rendered afresh from the stored file and
 * encoded as PNG in memory. Poppler work runs under a process-wide lock, separate from the shelf's
 * mutex.
 */
#include "serve/documents.h"

#include <png.h>
#include <jpeglib.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "serve/seal_json.h"

namespace kelvarion::serve {

namespace fs = std::filesystem;

namespace {

// A point is 1/72 inch, so a page 612 points wide is 612 * 25.4 / 72 = 215.9 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

// poppler keeps state of its own across documents; pictures are drawn one
// at a time.
std::mutex& popplerLock() {
    static std::mutex lock;
    return lock;
}

// Replaces poppler's error printer with one that does nothing; call_once because the setting is
// global to the process.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Call with popplerLock held, and keep holding it until the returned document is destroyed. A file
// that cannot be parsed and one that needs a password both end as a FieldError on "document", so
// the result is never null.
std::unique_ptr<poppler::document> openPdf(const fs::path& file) {
    quietPoppler();
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(file.string()));
    if (!pdf) throw FieldError("document", "document: poppler cannot read this PDF");
    if (pdf->is_locked()) throw FieldError("document", "document: the PDF is encrypted with a password");
    return pdf;
}

// The crop box is given before the page's own rotation, so a quarter turn either way swaps the
// sides: a 595 x 842 point box turned by 90 degrees is seen as about 297 x 210 mm. Upside down
// leaves the size as it is.
PageSize seenSize(const poppler::page& page) {
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    PageSize size{box.width() * kMmPerPoint, box.height() * kMmPerPoint};
    const poppler::page::orientation_enum turn = page.orientation();
    if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(size.width, size.height);
    return size;
}

// An image's pixels and resolution from its header, read as stamping reads
// them: a PNG's pHYs in pixels per metre, a JPEG's JFIF density in dots
// per inch or per centimetre.
struct ImageHeader {
    // A dpi of 0 means the header states no usable resolution; add() then falls back to kImageDpi.
    uint32_t width = 0, height = 0;
    double dpi = 0;
};

// Holds a reference, so the bytes must outlive the reader. `at` never passes the end, which keeps
// the subtraction in the read callback from wrapping.
struct MemoryReader {
    const std::string& bytes;
    std::size_t at = 0;
};

// Reads only the chunks before the image data; no pixels are decoded, so damage further on goes
// unnoticed here.
ImageHeader readPngHeader(const std::string& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    MemoryReader reader{bytes};
    ImageHeader header;
    // libpng reports an error by jumping back here, so this must stand before the first read. The
    // jump skips the normal release below, hence the one in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw FieldError("document", "document: the PNG cannot be read");
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t size) {
        auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
        // Compared with what is left instead of adding to `at`, so a huge size cannot overflow.
        // png_error does not return; it lands in the setjmp branch.
        if (size > r->bytes.size() - r->at) png_error(p, "short");
        std::memcpy(out, r->bytes.data() + r->at, size);
        r->at += size;
    });
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xr, &yr, &unit) != 0 && unit == PNG_RESOLUTION_METER && xr > 0) {
        // Pixels per metre to pixels per inch: 11811 * 0.0254 is about 300.
        header.dpi = xr * 0.0254;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return header;
}

// The manager must stay the first member: libjpeg hands back only a pointer to it, and error_exit
// casts that to the whole struct to reach the jump buffer.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

ImageHeader readJpegHeader(const std::string& bytes) {
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    // libjpeg's own error_exit ends the process; this one jumps back into readJpegHeader, where
    // the failure becomes a FieldError.
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->jump, 1);
    };
    failure.manager.output_message = [](j_common_ptr) {};
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        throw FieldError("document", "document: the JPEG cannot be read");
    }
    jpeg_create_decompress(&info);
    // The source reads straight from `bytes` without copying, so the string must stay alive until
    // the decompressor is destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    ImageHeader header;
    header.width = info.image_width;
    header.height = info.image_height;
    if (info.saw_JFIF_marker && info.X_density > 0) {
        // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 * 2.54 is about 300. Unit 0
        // gives only the pixels' aspect ratio, so dpi stays 0.
        if (info.density_unit == 1) header.dpi = info.X_density;
        if (info.density_unit == 2) header.dpi = info.X_density * 2.54;
    }
    jpeg_destroy_decompress(&info);
    return header;
}

void writeWhole(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because buffered bytes may fail to reach the disk only at this
    // point, for example when it is full.
    out.close();
    if (!out) throw std::runtime_error("cannot keep the upload in " + file.string());
}

}  // namespace

// Returns 16 random bytes as 32 lowercase hex digits, high half first: 0xA7 becomes "a7". The loop
// goes on after a short read or an interrupted call; any other failure throws.
std::string randomHex() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
        got += static_cast<std::size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

UploadFolder::UploadFolder() {
    // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's in `pattern`,
    // which is why the string is taken as path_ only afterwards.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")) +
                          "/kelvarion-serve-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a folder for uploads");
    }
    path_ = pattern;  // mkdtemp makes it 0700
}

// Removes the folder with whatever is still in it; the error_code overload keeps a failed removal
// from throwing out of the destructor.
UploadFolder::~UploadFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// The file's name is made of the random id and an extension chosen from the detected kind, so
// nothing of the client's gets into the path. An unknown kind throws before anything is written.
std::shared_ptr<const Document> DocumentShelf::add(const std::string& bytes) {
    auto document = std::make_shared<Document>();
    document->kind = kelvarion_document_kind_of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    document->id = randomHex();
    document->bytes = bytes.size();
    const char* extension = ".pdf";
    switch (document->kind) {
    case KELVARION_DOCUMENT_KIND_PDF: break;
    case KELVARION_DOCUMENT_KIND_PNG: extension = ".png"; break;
    case KELVARION_DOCUMENT_KIND_JPEG: extension = ".jpg"; break;
    default: throw FieldError("document", "document: not a PDF, PNG or JPEG");
    }
    document->file = folder_ / (document->id + extension);
    writeWhole(document->file, bytes);
    try {
        if (document->kind == KELVARION_DOCUMENT_KIND_PDF) {
            // Held only for this branch and released before mutex_ is taken below, so a slow PDF
            // does not block find(). `pdf` is declared after the lock and therefore destroyed
            // while it is still held.
            std::lock_guard lock(popplerLock());
            const std::unique_ptr<poppler::document> pdf = openPdf(document->file);
            const int count = pdf->pages();
            if (count < 1) throw FieldError("document", "document: the PDF has no pages");
            for (int i = 0; i < count; ++i) {
                const std::unique_ptr<poppler::page> page(pdf->create_page(i));
                if (!page) throw FieldError("document", "document: page " + std::to_string(i + 1) + " cannot be read");
                document->pages.push_back(seenSize(*page));
            }
        } else {
            const ImageHeader header = document->kind == KELVARION_DOCUMENT_KIND_PNG ? readPngHeader(bytes)
                                                                                     : readJpegHeader(bytes);
            document->dpi = header.dpi > 0 ? header.dpi : kImageDpi;
            // Pixels to millimetres: 1200 pixels at 300 dpi make 101.6 mm. An image counts as one
            // page.
            document->pages.push_back({header.width * 25.4 / document->dpi, header.height * 25.4 / document->dpi});
        }
    } catch (...) {
        // The document is not on the shelf yet, so nothing else would remove its file before the
        // folder goes.
        std::error_code ignored;
        fs::remove(document->file, ignored);
        throw;
    }
    // The record is complete by now and is handed out only as const from here on. order_ lists ids
    // by upload, oldest first, and changes together with documents_; looking a document up does
    // not renew its place.
    std::lock_guard lock(mutex_);
    documents_[document->id] = document;
    order_.push_back(document->id);
    while (order_.size() > kMaxDocuments) {
        const auto oldest = documents_.find(order_.front());
        if (oldest != documents_.end()) {
            std::error_code ignored;
            // Whoever still holds the evicted record keeps its sizes and kind, but the file behind
            // it is gone.
            fs::remove(oldest->second->file, ignored);
            documents_.erase(oldest);
        }
        order_.erase(order_.begin());
    }
    return document;
}

// Gives null for an id that is unknown or already pushed out. The pointer is copied under the
// lock, so a later eviction does not free the record in the caller's hands.
std::shared_ptr<const Document> DocumentShelf::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = documents_.find(id);
    return found == documents_.end() ? nullptr : found->second;
}

std::string DocumentShelf::pagePicture(const Document& document, uint32_t page, uint32_t width) const {
    if (document.kind != KELVARION_DOCUMENT_KIND_PDF) {
        throw FieldError("page", "page: an image is shown as itself");
    }
    // Pages count from 1 here and from 0 in poppler and in `pages`; this check comes before both
    // subtractions.
    if (page < 1 || page > document.pages.size()) {
        throw FieldError("page", "page: " + std::to_string(page) + " is not a page of the document (1 to " +
                                     std::to_string(document.pages.size()) + ")");
    }
    if (width < 16 || width > kMaxPictureWidth) {
        throw FieldError("width", "width: 16 to " + std::to_string(kMaxPictureWidth) + " pixels");
    }
    std::lock_guard lock(popplerLock());
    const std::unique_ptr<poppler::document> pdf = openPdf(document.file);
    const std::unique_ptr<poppler::page> p(pdf->create_page(static_cast<int>(page) - 1));
    if (!p) throw FieldError("page", "page: cannot be read");
    const PageSize size = document.pages[page - 1];
    // The resolution that makes the page about `width` pixels wide: 800 pixels over 210 mm (8.27
    // inches) gives about 96.8 dpi. The clamp bounds it for very small or very large pages, where
    // the picture then differs from the width asked for.
    const double dpi = std::clamp(width / (size.width / 25.4), 1.0, 1200.0);
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // ARGB32: each pixel a native 32-bit 0xAARRGGBB, made RGB rows here.
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image picture = renderer.render_page(p.get(), dpi, dpi);
    if (!picture.is_valid()) throw FieldError("page", "page: poppler cannot draw it");
    // The picture's own size is used from here on, since rounding and the clamp can make it differ
    // from `width`.
    const auto w = static_cast<uint32_t>(picture.width());
    const auto h = static_cast<uint32_t>(picture.height());
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are stepped by bytes_per_row, which need not be w * 4.
        const char* row = picture.const_data() + static_cast<std::size_t>(y) * picture.bytes_per_row();
        uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t pixel;
            // Read as one native integer, so the shifts work in either byte order: 0xFF102030
            // gives 0x10, 0x20, 0x30, and alpha is dropped.
            std::memcpy(&pixel, row + x * 4, 4);
            out[x * 3] = static_cast<uint8_t>(pixel >> 16);
            out[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
            out[x * 3 + 2] = static_cast<uint8_t>(pixel);
        }
    }
    return encodeRgbPng(w, h, rgb.data(), static_cast<std::size_t>(w) * 3);
}

// `rows` is 8-bit RGB, and `stride` is the bytes from one row's start to the next, at least width
// * 3. The PNG grows in `out` through the write callback.
std::string encodeRgbPng(uint32_t width, uint32_t height, const uint8_t* rows, std::size_t stride) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    std::string out;
    // Errors from the writing calls below jump back here, where the structs are released before
    // the exception is thrown.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the page's picture cannot be encoded");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
        },
        nullptr);
    // A picture to look at, made at each request: fast compression.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace kelvarion::serve
