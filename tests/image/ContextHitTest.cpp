#include "image/ImageFixture.h"
#include "image/ImageModel.h"

#include <ovin/image/Image.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/TiledImage.h>
#include <ovin/session/Internal.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <memory>
#include <new>

// Counts, on the thread that asks, the allocations and the locks taken, by standing in for the allocation operators
// and the lock calls of this program. The sanitizers stand in for them already, so their builds skip the test.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define OVIN_COUNTS_CALLS 1

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long locks = 0;

template <class Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void* allocate(std::size_t bytes)
{
    if (counting)
        ++allocations;
    if (void* memory = std::malloc(bytes ? bytes : 1))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t bytes)
{
    return allocate(bytes);
}
void* operator new[](std::size_t bytes)
{
    return allocate(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    try {
        return allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static auto next = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    if (counting)
        ++locks;
    return next(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    static auto next = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    if (counting)
        ++locks;
    return next(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    static auto next = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    if (counting)
        ++locks;
    return next(lock);
}
}
#endif

using namespace Ovin;
using namespace Testing;

namespace {

struct Calls {
    long allocations = 0;
    long locks = 0;
};

template <class Action> Calls callsOf(Action&& action)
{
#ifdef OVIN_COUNTS_CALLS
    const long allocated = allocations, locked = locks;
    counting = true;
    action();
    counting = false;
    return {allocations - allocated, locks - locked};
#else
    action();
    return {};
#endif
}

// Pixels of a tile a context already holds are read and written without a lock or an allocation; only taking a
// tile in costs them.
TEST_F(ImageSession, AContextHitTakesNoLockAndAllocatesNothing)
{
#ifndef OVIN_COUNTS_CALLS
    GTEST_SKIP() << "the sanitizers count calls themselves";
#endif
    const DataModel model(DataModelAttributes::kDataUnsigned, DataModelAttributes::kBits32, 32);
    Image image(new FlatRows(Flat(300, 200, 0x11223344), model), DataModel::kTile64);
    std::unique_ptr<ImageContext> writer(image.createContext(ImageContext::kReadWrite, {300, 200}, {0, 0}, 4));
    ImageContext* reader = dynamic_cast<TiledImage&>(*Internal::getRep(&image)).getDefaultCxt();

    unsigned sum = 0;
    unsigned char row[64 * 4] = {};
    // Taking the two tiles in, and the first run of each context, which makes its copier.
    const Calls miss = callsOf([&] {
        sum += writer->get32(70, 70) + reader->get32(130, 10);
        writer->getRow(64, 64, 64, row);
        reader->getRow(0, 128, 64, row);
    });
    EXPECT_GT(miss.allocations, 0);
    EXPECT_GT(miss.locks, 0);

    const Calls hits = callsOf([&] {
        for (int y = 64; y < 128; ++y) {
            for (int x = 64; x < 128; ++x) {
                writer->put32(x, y, static_cast<unsigned>(x * y));
                sum += writer->get32(x, y) + reader->get32(x + 64, y - 64);
            }
            writer->getRow(y, 64, 64, row);
            reader->getRow(y - 64, 128, 64, row);
            writer->putRow(y, 64, 64, row);
        }
    });
    EXPECT_EQ(hits.allocations, 0);
    EXPECT_EQ(hits.locks, 0);
    EXPECT_NE(sum, 0u);
}

} // namespace
