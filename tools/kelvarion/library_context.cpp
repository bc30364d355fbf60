/*
 * Owns the process's single library context in a function-local static and lends out its raw
 * pointer, which callers must not free.
 */
#include "library_context.h"

#include <memory>

#include "cli_error.h"

namespace kelvarion::cli {

namespace {

struct ContextDeleter {
    void operator()(kelvarion_context* context) const { kelvarion_context_free(context); }
};

}  // namespace

kelvarion_context* libraryContext() {
    static std::unique_ptr<kelvarion_context, ContextDeleter> context;
    if (!context) {
        kelvarion_context* made = nullptr;
        const kelvarion_status status = kelvarion_context_create(&made);
        if (status != KELVARION_OK) {
            throw OperationError(std::string("the library cannot make a context: ") + kelvarion_status_name(status));
        }
        // Reached only on success: after a failed creation the holder stays empty, so the next
        // call tries again.
        context.reset(made);
    }
    return context.get();
}

std::string libraryMessage() { return kelvarion_context_message(libraryContext()); }

}  // namespace kelvarion::cli
