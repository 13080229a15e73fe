// The factories that hosts look up by name in the shared library, as a host does, without linking any of it.

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(TransformExports, FactoriesCarryPlainNames)
{
    void* library = dlopen(OVIN_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"newResampleFilter", "newXShearFilter", "bufferedImageBottomUpPaste"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
}

} // namespace
