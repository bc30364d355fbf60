// The functions Linux hosts get in place of GDI: bitmaps for emblems, DCs for
// previews, and reading pixels back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include <bit>

#include "base/guarded_call.h"
#include "standin/objects.h"
#include "standin/raster/span_writer.h"
#include "standin/standin_gdi.h"

using namespace kelvarion;
using namespace kelvarion::standin;

namespace {

HBITMAP handleOf(Bitmap* bitmap) {
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(bitmap));
}

static_assert(std::endian::native == std::endian::little, "BMP files are read as they lie in memory");

// A fixed layout read out of the file's bytes at `offset`, when they hold it.
template <typename Layout>
bool readAt(const std::vector<uint8_t>& data, std::size_t offset, Layout& layout) {
    if (offset > data.size() || data.size() - offset < sizeof(Layout)) return false;
    std::memcpy(&layout, data.data() + offset, sizeof(Layout));
    return true;
}

// The three channel masks of a BI_BITFIELDS file, right after the 40 bytes
// of a BITMAPINFOHEADER (also where a longer header keeps them).
struct ChannelMasks {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads a whole file of at most `limit` bytes.
bool readFile(const char* path, std::size_t limit, std::vector<uint8_t>& data) {
    // Only a regular file is read: a FIFO would block and a device such as
    // /dev/zero would be read up to the limit. O_NONBLOCK keeps the open of
    // a FIFO itself from waiting for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return false;
    }
    uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (data.size() + n > limit) return false;
        data.insert(data.end(), chunk, chunk + n);
    }
    return !std::ferror(file.get());
}

// One channel of a 32-bit file that gives its channels as masks
// (BI_BITFIELDS): where its bits are and how many there are.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;  // the channel's largest value; 0 when it is absent
};

// False for a mask with a gap in it, which no picture uses.
bool channelOf(uint32_t mask, Channel& channel) {
    channel = {mask, 0, 0};
    if (mask == 0) return true;
    while (((mask >> channel.shift) & 1) == 0) ++channel.shift;
    const uint64_t bits = mask >> channel.shift;
    if ((bits & (bits + 1)) != 0) return false;
    channel.max = bits;
    return true;
}

// The channel of a pixel scaled to 0..255, rounded to nearest.
uint8_t level(const Channel& channel, uint32_t pixel) {
    if (channel.max == 0) return 0;
    const uint64_t value = (pixel & channel.mask) >> channel.shift;
    return static_cast<uint8_t>((value * 255 + channel.max / 2) / channel.max);
}

Bitmap* parseBmp(const std::vector<uint8_t>& data) {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    if (!readAt(data, 0, file) || file.bfType != ('B' | ('M' << 8))) return nullptr;
    if (!readAt(data, sizeof file, info)) return nullptr;
    const uint32_t headerSize = info.biSize;
    if (headerSize < sizeof info || headerSize > data.size() - sizeof file) return nullptr;
    const int32_t width = info.biWidth;
    const int32_t height = info.biHeight;
    const uint16_t bitCount = info.biBitCount;
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min() || info.biPlanes != 1) {
        return nullptr;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return nullptr;
    // Uncompressed means BI_RGB, or for 32 bits also BI_BITFIELDS: the same
    // words with the channels given by three masks.
    const bool masked = info.biCompression == BI_BITFIELDS && bitCount == 32;
    if (info.biCompression != BI_RGB && !masked) return nullptr;
    Channel red, green, blue;
    if (masked) {
        ChannelMasks masks;
        if (!readAt(data, sizeof file + sizeof info, masks) || !channelOf(masks.red, red) ||
            !channelOf(masks.green, green) || !channelOf(masks.blue, blue)) {
            return nullptr;
        }
    }

    RGBQUAD colours[256] = {};
    uint16_t colourCount = 0;
    if (bitCount <= 8) {
        const uint32_t maxColours = 1u << bitCount;
        colourCount = static_cast<uint16_t>(info.biClrUsed == 0 || info.biClrUsed > maxColours ? maxColours
                                                                                              : info.biClrUsed);
        const std::size_t tableStart = sizeof file + headerSize;
        if (tableStart + 4 * static_cast<std::size_t>(colourCount) > data.size()) return nullptr;
        std::memcpy(colours, &data[tableStart], 4 * static_cast<std::size_t>(colourCount));
        for (uint16_t i = 0; i < colourCount; ++i) colours[i].rgbReserved = 0;
    }

    const bool topDown = height < 0;
    const int32_t rows = topDown ? -height : height;
    // The file must hold every row before the bitmap is made: a header of a
    // few bytes claiming a huge picture is refused without reserving memory
    // for it. A row longer than the whole file fails first, which also keeps
    // the product below 2^62.
    const uint32_t pixelOffset = file.bfOffBits;
    const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    if (pixelOffset > data.size() || stride > data.size() ||
        data.size() - pixelOffset < stride * static_cast<uint64_t>(rows)) {
        return nullptr;
    }
    Bitmap* bitmap = createBitmap(width, rows, topDown, bitCount, colours, colourCount);
    if (bitmap == nullptr) return nullptr;
    std::memcpy(bitmap->bits, &data[pixelOffset], bitmap->stride * static_cast<std::size_t>(rows));
    if (masked) {
        // Into the B G R 0 bytes of the layer's 32-bit bitmaps.
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t* row = bitmap->bits + static_cast<std::size_t>(y) * bitmap->stride;
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* pixel = row + 4 * static_cast<std::size_t>(x);
                uint32_t word;  // little-endian, as the file and the machine are
                std::memcpy(&word, pixel, sizeof word);
                pixel[0] = level(blue, word);
                pixel[1] = level(green, word);
                pixel[2] = level(red, word);
                pixel[3] = 0;
            }
        }
    }
    return bitmap;
}

HBITMAP createHostBitmap(int32_t width, int32_t height, const uint32_t* pixels) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return nullptr;
    Bitmap* bitmap = createBitmap(width, height, false, 32, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    bitmap->hostOwned = true;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->row(y);
        const uint32_t* source = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const COLORREF c = source[x];
            row[4 * x] = GetBValue(c);
            row[4 * x + 1] = GetGValue(c);
            row[4 * x + 2] = GetRValue(c);
            row[4 * x + 3] = 0;
        }
    }
    return handleOf(bitmap);
}

HBITMAP loadHostBitmap(const char* path) {
    if (path == nullptr) return nullptr;
    std::vector<uint8_t> data;
    if (!readFile(path, kMaxBitmapBytes + 4096, data)) return nullptr;
    Bitmap* bitmap = parseBmp(data);
    if (bitmap == nullptr) return nullptr;
    bitmap->hostOwned = true;
    return handleOf(bitmap);
}

HDC createHostDc(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    Bitmap* bitmap = createBitmap(width, height, false, 32, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    std::memset(bitmap->bits, 0xFF, bitmap->stride * static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->row(y);
        for (int32_t x = 0; x < width; ++x) row[4 * x + 3] = 0;
    }
    const HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr || SelectObject(dc, asObject(handleOf(bitmap))) == nullptr) {
        if (dc != nullptr) DeleteDC(dc);
        unregisterObject(bitmap);
        delete bitmap;
        return nullptr;
    }
    findDc(dc)->hostOwned = true;
    bitmap->hostOwned = true;
    return dc;
}

void deleteHostBitmap(HBITMAP handle) {
    Bitmap* bitmap = findBitmap(handle);
    if (bitmap == nullptr || !bitmap->hostOwned) return;
    DeleteObject(asObject(handle));
}

void deleteHostDc(HDC dc) {
    DeviceContext* context = findDc(dc);
    if (context == nullptr || !context->hostOwned) return;
    Bitmap* bitmap = context->bitmap;
    DeleteDC(dc);
    // The DC's own bitmap goes with it (nothing else can be selected into a
    // host DC: no export selects into it).
    if (bitmap != nullptr && bitmap->hostOwned && !bitmap->stock) {
        DeleteObject(asObject(handleOf(bitmap)));
    }
}

}  // namespace

extern "C" {

KELVARION_API HBITMAP KELVARION_CALL CreateHostBitmap(int32_t width, int32_t height,
                                                      const uint32_t* pixels) noexcept {
    return guardedCall<HBITMAP>(nullptr, [&] { return createHostBitmap(width, height, pixels); });
}

KELVARION_API HBITMAP KELVARION_CALL LoadHostBitmap(const char* path) noexcept {
    return guardedCall<HBITMAP>(nullptr, [&] { return loadHostBitmap(path); });
}

KELVARION_API HDC KELVARION_CALL CreateHostDc(int32_t width, int32_t height) noexcept {
    return guardedCall<HDC>(nullptr, [&] { return createHostDc(width, height); });
}

KELVARION_API uint32_t KELVARION_CALL GetHostPixel(HDC dc, int32_t x, int32_t y) noexcept {
    return guardedCall(CLR_INVALID, [&] { return GetPixel(dc, x, y); });
}

KELVARION_API void KELVARION_CALL DeleteHostBitmap(HBITMAP bitmap) noexcept {
    guardedCall([&] { deleteHostBitmap(bitmap); });
}

KELVARION_API void KELVARION_CALL DeleteHostDc(HDC dc) noexcept {
    guardedCall([&] { deleteHostDc(dc); });
}

}  // extern "C"
