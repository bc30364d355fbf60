// Where the library finds its stamping module: next to itself, or in its
// kelvarion/ folder (the installed layout), and what it says when the
// module is missing or no module. A copy of the shared library in a scratch
// folder, loaded by path, looks there.
#if KELVARION_STAMP_TESTS
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kelvarion_seal.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// The interface of a library loaded by path.
struct LoadedLibrary {
    void* handle = nullptr;
    // decltype takes the signature from the header without calling or linking to the function, so
    // a changed declaration changes the pointer type with it.
    decltype(&kelvarion_context_create) create = nullptr;
    decltype(&kelvarion_context_free) free = nullptr;
    decltype(&kelvarion_context_message) message = nullptr;
    decltype(&kelvarion_seal_preset) preset = nullptr;
    decltype(&kelvarion_stamp_init_size) init = nullptr;
    decltype(&kelvarion_seal_free) freeSeal = nullptr;
    decltype(&kelvarion_stamp_bytes) stamp = nullptr;
    decltype(&kelvarion_render) render = nullptr;
    decltype(&kelvarion_image_encode) encode = nullptr;
    decltype(&kelvarion_image_free) freeImage = nullptr;
    decltype(&kelvarion_bytes_free) freeBytes = nullptr;

    // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps the
    // copy's symbols from being used to resolve those of libraries loaded afterwards.
    explicit LoadedLibrary(const fs::path& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        // The pointers stay null when the library did not load, so check handle before calling
        // through them.
        if (handle == nullptr) return;
        create = reinterpret_cast<decltype(create)>(dlsym(handle, "kelvarion_context_create"));
        free = reinterpret_cast<decltype(free)>(dlsym(handle, "kelvarion_context_free"));
        message = reinterpret_cast<decltype(message)>(dlsym(handle, "kelvarion_context_message"));
        preset = reinterpret_cast<decltype(preset)>(dlsym(handle, "kelvarion_seal_preset"));
        init = reinterpret_cast<decltype(init)>(dlsym(handle, "kelvarion_stamp_init_size"));
        freeSeal = reinterpret_cast<decltype(freeSeal)>(dlsym(handle, "kelvarion_seal_free"));
        stamp = reinterpret_cast<decltype(stamp)>(dlsym(handle, "kelvarion_stamp_bytes"));
        render = reinterpret_cast<decltype(render)>(dlsym(handle, "kelvarion_render"));
        encode = reinterpret_cast<decltype(encode)>(dlsym(handle, "kelvarion_image_encode"));
        freeImage = reinterpret_cast<decltype(freeImage)>(dlsym(handle, "kelvarion_image_free"));
        freeBytes = reinterpret_cast<decltype(freeBytes)>(dlsym(handle, "kelvarion_bytes_free"));
    }
};

TEST(StampModule, IsFoundNextToTheLibraryOrInItsFolderAndNamedWhenMissing) {
    const fs::path built = KELVARION_SHARED_LIBRARY;
    const fs::path module = built.parent_path() / "kelvarion-document.so";
    // The module is expected beside the built library. It is copied from there for the last
    // attempt.
    ASSERT_TRUE(fs::exists(module));
    const fs::path dir = kelvarion::test::makeScratchDirectory("kelvarion-module");
    ASSERT_FALSE(dir.empty());
    // Only the library is copied, so the first attempt finds no module in either place.
    fs::copy_file(built, dir / built.filename());
    // (The copy stays loaded: the module it loads holds on to nothing of it,
    // but its static state goes with the process.)
    const LoadedLibrary library(dir / built.filename());
    ASSERT_NE(library.handle, nullptr) << dlerror();
    ASSERT_NE(library.stamp, nullptr);

    kelvarion_context* context = nullptr;
    ASSERT_EQ(library.create(&context), KELVARION_OK);
    kelvarion_seal* seal = nullptr;
    // With the samples flag, no list of fields has to be given.
    ASSERT_EQ(library.preset(context, "company", nullptr, KELVARION_PRESET_SAMPLES, &seal), KELVARION_OK);
    kelvarion_image* image = nullptr;
    uint8_t* png = nullptr;
    size_t pngSize = 0;
    // Rendering and encoding succeed while the module is still absent, so the library can make its
    // own input for the stamp.
    ASSERT_EQ(library.render(context, seal, KELVARION_FORMAT_RGBA, &image), KELVARION_OK);
    ASSERT_EQ(library.encode(context, image, KELVARION_FILE_PNG, &png, &pngSize), KELVARION_OK);
    library.freeImage(image);
    kelvarion_stamp stamp;
    library.init(&stamp, sizeof stamp);
    stamp.seal = seal;
    stamp.x = stamp.y = 20;
    stamp.dpi = 300;
    // Each attempt reuses the same context, stamp and PNG, so what changes between attempts is the
    // files in the folder. The result is freed at once, because only the status matters.
    auto stampPng = [&] {
        uint8_t* out = nullptr;
        size_t size = 0;
        const kelvarion_status status = library.stamp(context, &stamp, png, pngSize, nullptr, &out, &size, nullptr);
        library.freeBytes(out);
        return status;
    };

    EXPECT_EQ(stampPng(), KELVARION_ERROR_UNAVAILABLE);
    // The whole text is compared, so both places and their order are fixed.
    EXPECT_EQ(std::string(library.message(context)),
              "cannot stamp: the stamping module is missing (looked for " + (dir / "kelvarion-document.so").string() +
                  " and " + (dir / "kelvarion" / "kelvarion-document.so").string() + ")");

    // Now there is a file with the right name that the loader cannot open. What follows the colon
    // in the message may vary, so only its beginning is compared.
    std::ofstream(dir / "kelvarion-document.so") << "not a shared object\n";
    EXPECT_EQ(stampPng(), KELVARION_ERROR_UNAVAILABLE);
    EXPECT_EQ(std::string(library.message(context))
                  .rfind("cannot stamp: cannot load the stamping module " + (dir / "kelvarion-document.so").string() +
                             ": ",
                         0),
              0u)
        << library.message(context);

    // Where the install puts it.
    fs::remove(dir / "kelvarion-document.so");
    fs::create_directory(dir / "kelvarion");
    fs::copy_file(module, dir / "kelvarion" / "kelvarion-document.so");
    // Success after two failures in the same process and context shows that neither failure was
    // remembered.
    EXPECT_EQ(stampPng(), KELVARION_OK) << library.message(context);
    // These came from the loaded copy, so they go back through its own functions, with the context
    // last.
    library.freeBytes(png);
    library.freeSeal(seal);
    library.free(context);
    // The copy is still loaded at this point. Removing its file takes away the name, while the
    // mapped code stays usable.
    fs::remove_all(dir);
}

}  // namespace
#endif
