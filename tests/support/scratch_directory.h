// A new, empty directory of a test's own, in the temporary directory
// (/tmp, or `base`, on Linux; GetTempPath's directory on Windows).
//
//     const std::filesystem::path directory = test::makeScratchDirectory("kelvarion-bmp");
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include <random>
#else
#include <stdlib.h>
#endif

namespace kelvarion::test {

// The directory's path, empty when none could be made.
inline std::filesystem::path makeScratchDirectory(const char* prefix, const char* base = nullptr) {
#if defined(_WIN32)
    std::error_code error;
    const std::filesystem::path parent = base != nullptr ? std::filesystem::path(base)
                                                         : std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            parent / (std::string(prefix) + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                      std::to_string(random() % 1000000));
        if (::CreateDirectoryA(candidate.string().c_str(), nullptr)) return candidate;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
#else
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
#endif
}

}  // namespace kelvarion::test
