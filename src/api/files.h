// Files written through the UTF-8 interface: bytes put in place by the
// library's one rule (base/file_replacement.h), its failures and notices
// in the interface's terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kelvarion_seal.h"

namespace kelvarion::api {

// What a write noticed: KELVARION_NOTICE_* flags and their sentence.
struct WriteNotice {
    uint32_t flags = 0;
    std::string text;
};

// The KELVARION_WRITE_* flags checked; a Failure naming `field` for others.
void checkWriteFlags(uint32_t flags, const char* field);

// Writes the bytes as the file at `path`; a Failure (KELVARION_ERROR_IO,
// naming the path and the cause) when it cannot.
WriteNotice writeFile(const char* path, const void* data, std::size_t size, uint32_t flags);

}  // namespace kelvarion::api
