// The stand-in's tests run without the library, whose unloading frees the
// font cache: the cache is freed here at the end of each run instead, so
// that the leak checker sees only what a test itself loses.
#include <gtest/gtest.h>

#include "standin/standin_gdi.h"

namespace kelvarion::standin {
namespace {

class FontCacheRelease : public ::testing::Environment {
public:
    void TearDown() override { releaseFontCache(); }
};

[[maybe_unused]] const ::testing::Environment* const kRelease =
    ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

}  // namespace
}  // namespace kelvarion::standin
