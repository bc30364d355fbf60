// What every export of the UTF-8 interface shares: the context behind its
// handle, and the guard that turns whatever its body throws into a status
// and the context's message. No exception crosses an export.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "api/failure.h"
#include "base/floating_point_scope.h"
#include "api/seal_context.h"
#include "kelvarion_seal.h"

struct kelvarion_context {
    kelvarion::api::SealContext seal{};
    kelvarion::seal::EmblemStamp stamp;  // seal.stampCache: every emblem here is a copy
    // The last failure's message; a fixed buffer, so that reporting even a
    // shortage of memory needs none.
    char message[1024] = {};
    // What the last call that succeeded wants its caller to know.
    char notice[1024] = {};
};

namespace kelvarion::api {

// Keeps as much of `text` as fits in `buffer`, never cutting a UTF-8 sequence.
template <std::size_t Size>
void keepText(char (&buffer)[Size], const char* text) {
    std::size_t length = std::strlen(text);
    if (length >= Size) {
        length = Size - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// The message of a call that fails (which has nothing to notice).
inline void setMessage(kelvarion_context* context, const char* text) {
    if (context == nullptr) return;
    keepText(context->message, text);
    context->notice[0] = '\0';
}

// The notice of a call that succeeds.
inline void setNotice(kelvarion_context* context, const char* text) {
    if (context != nullptr) keepText(context->notice, text);
}

// Runs `body` (which writes its outputs only once nothing can fail any
// more) in the library's floating-point state and reports how it ended.
template <typename Body>
kelvarion_status guarded(kelvarion_context* context, Body&& body) noexcept {
    const FloatingPointScope scope;
    try {
        if (context == nullptr) return KELVARION_ERROR_BAD_ARGUMENT;
        context->message[0] = '\0';
        context->notice[0] = '\0';
        body();
        return KELVARION_OK;
    } catch (const Failure& failure) {
        setMessage(context, failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        setMessage(context, "out of memory");
        return KELVARION_ERROR_OUT_OF_MEMORY;
    } catch (const std::exception& error) {
        setMessage(context, error.what());
        return KELVARION_ERROR_DRAWING;
    } catch (...) {
        setMessage(context, "an unexpected failure inside the library");
        return KELVARION_ERROR_DRAWING;
    }
}

// An output pointer that must not be null.
template <typename T>
void requireOutput(T* pointer, const char* name) {
    if (pointer == nullptr) badArgument(name, "null");
}

// The image formats a render makes.
inline void requireImageFormat(kelvarion_format format) {
    if (format != KELVARION_FORMAT_INK && format != KELVARION_FORMAT_RGBA) {
        badArgument("format", std::to_string(static_cast<int>(format)) + " is not an image format");
    }
}

inline void requireDocumentFormat(kelvarion_document_format format) {
    if (format != KELVARION_DOCUMENT_SVG && format != KELVARION_DOCUMENT_PDF) {
        badArgument("document_format", std::to_string(static_cast<int>(format)) + " is not a document format");
    }
}

// Bytes handed to the caller (a document, an encoded image) and a zero
// byte after them, so that SVG text is a C string too, in a buffer freed
// with kelvarion_bytes_free; `size` counts the bytes alone.
inline void handOutBytes(const void* bytes, std::size_t count, uint8_t** data, size_t* size) {
    auto* copy = static_cast<uint8_t*>(std::malloc(count + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, bytes, count);
    copy[count] = 0;
    *data = copy;
    *size = count;
}

inline void handOutDocument(const std::string& bytes, uint8_t** data, size_t* size) {
    handOutBytes(bytes.data(), bytes.size(), data, size);
}

}  // namespace kelvarion::api
