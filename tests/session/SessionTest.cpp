/*
 * Checks the life of the one global session and the services it offers: settings, allocators,
 * paging systems, swap-file errors and the list of images. Tests without a WiredSession run a
 * session that finds no wiring and so has no swap pager. The others put a FakeWiring in place
 * before newOVINSession and read its counters and logs afterwards. The session is global, so each
 * test has to leave none behind, which the fixture sees to.
 */
#include <ovin/base/FileIOException.h>
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/runtime/Allocators.h>
#include <ovin/runtime/HeapOperators.h>
#include <ovin/session/OVINSession.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include "FakeWiring.h"
#include "support/Rows.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace Ovin;
using Testing::FakeWiring;
using Testing::imageOf;
using Testing::thrownBy;
using Testing::WiredSession;

namespace {

using Testing::pathSpec;

using Testing::messageOf;

/// Deletes the session at the end of each test, whatever happened.
class Session : public testing::Test {
protected:
    // Deleting is allowed when no session exists, so tests may delete it themselves or never start
    // one.
    ~Session() override { deleteOVINSession(); }
};

// Passes requests on to malloc and free and counts them, so a test can tell which allocator served
// a block.
class CountingAllocator final : public MemoryAllocatorInterface {
public:
    int allocated = 0, freed = 0;
    void* allocate(unsigned bytes) override
    {
        ++allocated;
        return std::malloc(bytes);
    }
    void deallocate(void*& block) override
    {
        ++freed;
        std::free(block);
        // The block is passed by reference, and the caller's pointer is cleared along with the
        // release.
        block = nullptr;
    }
    unsigned getAllocationGranularity() const override { return 1; }
};

class Progress final : public ProgressCallbackInterface {
public:
    bool reportProgress(int, int) override { return true; }
};

} // namespace

TEST_F(Session, StartsOnceAndStops)
{
    EXPECT_EQ(OVINSession::Session(), nullptr);
    OVINSettingsInterfaceEx* first = newOVINSession(pathSpec("/tmp/a"), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OVINSession::Session(), first);
    // While a session runs, a second call returns it and doesn't start another, whatever its
    // arguments.
    EXPECT_EQ(newOVINSession(pathSpec("/tmp/b"), 5), first);
    ASSERT_NE(OVINSession::Session()->runTime(), nullptr);
    deleteOVINSession();
    EXPECT_EQ(OVINSession::Session(), nullptr);
    deleteOVINSession(); // nothing left to delete
    // After a deletion a new session can be started in the same process.
    EXPECT_NE(newOVINSession(pathSpec("/tmp/c"), 0), nullptr);
}

TEST_F(Session, FailedChecksAreIgnoredWithOrWithoutASession)
{
    char expression[] = "width > 0", file[] = "Here.cpp";
    ovinAssert(expression, file, 12);
    newOVINSession(pathSpec("/tmp/a"), 0);
    ovinAssert(expression, file, 12);
    // Null texts must be accepted as well.
    ovinAssert(nullptr, nullptr, 0);
    EXPECT_NE(OVINSession::Session()->runTime(), nullptr);
}

TEST_F(Session, KeepsItsSettings)
{
    // The first three checks pin down the defaults of a new session; the setters below then move
    // each one away from its default.
    OVINSettingsInterfaceEx* settings = newOVINSession(pathSpec("/tmp/a"), 0);
    EXPECT_EQ(settings->delayLoadBehavior(), OVINSettingsInterface::kDelayLoadAllowed);
    EXPECT_EQ(settings->keepingImageFilesOpen(), OVINSettingsInterface::kKeepFilesAlways);
    EXPECT_TRUE(settings->isDirectLoadEnabled());

    settings->setDelayLoadBehavior(OVINSettingsInterface::kDelayLoadNever);
    settings->keepImageFilesOpen(OVINSettingsInterface::kKeepFilesForReducedResolution);
    // The setter takes "disable" and the getter reports "enabled", so true here reads back as
    // false.
    settings->disableDirectLoad(true);
    EXPECT_EQ(settings->delayLoadBehavior(), OVINSettingsInterface::kDelayLoadNever);
    EXPECT_EQ(settings->keepingImageFilesOpen(), OVINSettingsInterface::kKeepFilesForReducedResolution);
    EXPECT_FALSE(settings->isDirectLoadEnabled());

    Progress a, b;
    // Returns the callback registered before, null the first time, so a caller can put it back
    // later.
    EXPECT_EQ(settings->registerProgressCallback(&a), nullptr);
    EXPECT_EQ(settings->registerProgressCallback(&b), &a);
    EXPECT_EQ(OVINSession::Session()->progressCallback(), &b);

    unsigned v[5] = {};
    settings->getVersionInfo(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(std::vector<unsigned>(v, v + 5), (std::vector<unsigned>{6, 0, 3, 0, 103}));
}

TEST_F(Session, WithoutASwapPagerHasNoPagingSystem)
{
    OVINSettingsInterfaceEx* settings = newOVINSession(pathSpec("/tmp/a"), 0);
    OVINSession* session = OVINSession::Session();
    // Starting the session succeeds without a pager; the exception comes when the paging system is
    // first asked for.
    auto thrown = thrownBy<SystemException>([&] { session->defaultPagingSystem(); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(messageOf(*thrown), "Invalid Page Volume");
    EXPECT_EQ(thrown->getExceptionType(), SystemException::kInvalidPageVolume);
    EXPECT_TRUE(thrownBy<SystemException>([&] { session->delayLoadPagingSystem(); }));
    EXPECT_EQ(session->jobManager(), nullptr);
    EXPECT_FALSE(settings->appendPageFileLocation(pathSpec("/tmp/b"), 0));
    // With no pager to take the limit, the call has no effect and the getter reports 0.
    settings->setTileMemoryLimit(1000);
    EXPECT_EQ(settings->getTileMemoryLimit(), 0);
}

TEST_F(Session, AllocatorsCanBeReplacedAndRestored)
{
    OVINSettingsInterfaceEx* settings = newOVINSession(pathSpec("/tmp/a"), 0);
    CountingAllocator counting;
    MemoryAllocatorInterface* original = settings->setGeneralAllocator(&counting);
    ASSERT_NE(original, nullptr);
    {
        // The inner block makes the buffers release their memory while the counting allocator is
        // still installed.
        DataBuffer buffer(100);
        DataBuffer copy(buffer);
        buffer.setSize(0);
        EXPECT_EQ(buffer.dataPtr(), nullptr);
        void* raw = HeapOperators::allocRawMem(8);
        HeapOperators::freeRawMem(raw);
    }
    // Three allocations: buffer, copy and raw. A copy that shared its block would make it two. The
    // three releases are setSize(0), freeRawMem and the destructor of copy; buffer has no block
    // left to free by then.
    EXPECT_EQ(counting.allocated, 3);
    EXPECT_EQ(counting.freed, 3);
    // The original has to go back before counting goes out of scope, or the session would be left
    // with a pointer to a destroyed allocator.
    EXPECT_EQ(settings->setGeneralAllocator(original), &counting);

    CountingAllocator large;
    MemoryAllocatorInterface* originalLarge = settings->setLargeBlockAllocator(&large);
    // Large blocks go through an allocator of their own, set apart from the general one.
    OVINSession::Session()->largeDeallocate(OVINSession::Session()->largeAllocate(4096));
    EXPECT_EQ(large.allocated, 1);
    EXPECT_EQ(large.freed, 1);
    EXPECT_EQ(settings->setLargeBlockAllocator(originalLarge), &large);
}

TEST_F(Session, FirstUsersShareOneFixedBlockHeap)
{
    newOVINSession(pathSpec("/tmp/a"), 0);
    // Null tells createFixedBlockHeap to make the heap; the four threads race on this one pointer.
    FixedBlockAllocatorInterface* heap = nullptr;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { OVINSession::Session()->createFixedBlockHeap(40, heap); });
    for (auto& thread : threads)
        thread.join();
    ASSERT_NE(heap, nullptr);
    FixedBlockAllocatorInterface* made = heap;
    OVINSession::Session()->createFixedBlockHeap(40, heap);
    // A pointer that is already set is left alone, so later callers share the heap made first.
    EXPECT_EQ(heap, made);
    EXPECT_GE(heap->getBlockBytes(), 40u);
    // The heap belongs to the caller here, not to the session.
    delete heap;
}

TEST_F(Session, BuffersWorkWithoutASession)
{
    DataBuffer buffer(16);
    ASSERT_NE(buffer.dataPtr(), nullptr);
    // The last of the 16 bytes is marked, so its arrival in the other buffer shows that the whole
    // block was copied.
    buffer.dataPtr()[15] = 7;
    DataBuffer other;
    other = buffer;
    EXPECT_EQ(other.numBytes(), 16);
    EXPECT_EQ(other.dataPtr()[15], 7);
    other = other; // the same block: nothing happens
    EXPECT_EQ(other.dataPtr()[15], 7);
    // A negative size is taken as zero: the block is released and the pointer becomes null.
    other.setSize(-3);
    EXPECT_EQ(other.numBytes(), 0);
    EXPECT_EQ(other.dataPtr(), nullptr);
    other = DataBuffer();
    EXPECT_EQ(other.dataPtr(), nullptr);
}

TEST_F(Session, MakesItsSwapPagerWithTheFirstVolume)
{
    // Must be declared before the guard: locals are destroyed in reverse order, so the session is
    // deleted while its wiring still exists.
    FakeWiring wiring;
    WiredSession wired(wiring);
    // 1 << 20 is the 1048576 that appears in the log below.
    OVINSettingsInterfaceEx* settings = newOVINSession(pathSpec("/tmp/swap"), 1 << 20);
    OVINSession* session = OVINSession::Session();
    EXPECT_EQ(wiring.pager.volumes, (std::vector<std::string>{"/tmp/swap 1048576"}));
    // The tile heap is made at once, sized from the machine.
    EXPECT_EQ(wiring.pager.memoryLimits, (std::vector<int>{0}));
    EXPECT_EQ(wiring.starts, 1);
    EXPECT_NE(session->defaultPagingSystem(), nullptr);
    EXPECT_NE(session->jobManager(), nullptr);

    // With a pager present the session passes this on as a further volume, unlike the test without
    // one, where the same call returns false.
    EXPECT_TRUE(settings->appendPageFileLocation(pathSpec("/tmp/more"), 0));
    settings->setTileMemoryLimit(2048);
    EXPECT_EQ(settings->getTileMemoryLimit(), 2048);
    EXPECT_EQ(session->configuredJobMemoryLimit(), 2048);
    EXPECT_EQ(wiring.pager.volumes.back(), "/tmp/more 0");

    // Never called through, just compared, so any distinct address will do.
    auto* volumes = reinterpret_cast<AddPagingVolumeInterface*>(&wiring);
    EXPECT_EQ(settings->setAddPagingVolumeInterface(volumes), nullptr);
    EXPECT_EQ(wiring.pager.volumeRequests, volumes);
    EXPECT_EQ(session->addPagingVolumeInterface(), volumes);

    PagingSystemInterface* delayLoad = session->delayLoadPagingSystem();
    EXPECT_EQ(delayLoad, session->defaultPagingSystem()); // the fake's delay-load pager is its default pager
    EXPECT_EQ(session->delayLoadPagingSystem(), delayLoad);
    PagingSystemInterface* direct = session->directReadPagingSystem();
    EXPECT_EQ(session->directReadPagingSystem(), direct);
    // Each pager was asked for twice but made once, on first use, so there is one for delay
    // loading and one for direct reading.
    EXPECT_EQ(wiring.pagersMade, 2);

    deleteOVINSession();
    EXPECT_TRUE(wiring.pager.destroyed);
    // Counts the calls to deletePager, which in the fake deletes nothing. That matters because its
    // delay-load pager is the swap pager itself, which the session destroys separately.
    EXPECT_EQ(wiring.pagersDeleted, 2);
}

TEST_F(Session, TranslatesSwapFileFailures)
{
    // Codes 0 to 2 have exception types of their own; 3 and 17 show that larger codes share
    // kPagingFailureOther.
    const struct {
        int swapCode;
        FileIOException::ExceptionType type;
    } cases[] = {{0, FileIOException::kPagingFailure0},
                 {1, FileIOException::kPagingFailure1},
                 {2, FileIOException::kPagingFailure2},
                 {3, FileIOException::kPagingFailureOther},
                 {17, FileIOException::kPagingFailureOther}};
    for (const auto& c : cases) {
        // Wiring and guard are made anew for each row, so one failure can't affect the next.
        FakeWiring wiring;
        wiring.failWithCode = c.swapCode;
        WiredSession wired(wiring);
        auto thrown = thrownBy<FileIOException>([] { newOVINSession(pathSpec("/nowhere/swap"), 0); });
        ASSERT_TRUE(thrown) << c.swapCode;
        EXPECT_EQ(thrown->getExceptionType(), c.type);
        EXPECT_EQ(messageOf(*thrown), "Unable to create temporary file");
        EXPECT_EQ(OVINSession::Session(), nullptr); // nothing half made remains
        // The pager failed before the session was complete, so the wiring was never told of a
        // start.
        EXPECT_EQ(wiring.starts, 0);
    }
}

TEST_F(Session, DelayLoadBehaviourIsFixedOnceImagesExist)
{
    FakeWiring wiring;
    WiredSession wired(wiring);
    OVINSettingsInterfaceEx* settings = newOVINSession(pathSpec("/tmp/swap"), 0);
    OVINSession* session = OVINSession::Session();
    // The session handles images as opaque pointers and the fake wiring keeps their ids, so a
    // plain int can play the part of an image.
    int image = 0;
    session->appendImage(imageOf(image));
    EXPECT_EQ(session->numImages(), 1);

    // Thrown as the base type: a handler for the settings exception does not see it.
    auto thrown = thrownBy<OVINException>([&] {
        // Exceptions are thrown as pointers, and a handler matches the pointer's static type. A
        // settings exception thrown as OVINException* therefore passes this inner handler and
        // reaches thrownBy, while the dynamic_cast below still finds the derived object.
        try {
            settings->setDelayLoadBehavior(OVINSettingsInterface::kDelayLoadNever);
        } catch (OVINSettingsException*) {
            ADD_FAILURE() << "caught as the derived type";
        }
    });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(messageOf(*thrown), "Must be called before loading any images");
    EXPECT_EQ(dynamic_cast<OVINSettingsException&>(*thrown).getExceptionType(), OVINSettingsException::kImagesExist);
    // The refused call must not have changed the setting.
    EXPECT_EQ(settings->delayLoadBehavior(), OVINSettingsInterface::kDelayLoadAllowed);

    // With the last image removed, the setting can be changed again.
    session->removeImage(imageOf(image));
    settings->setDelayLoadBehavior(OVINSettingsInterface::kDelayLoadWithoutStore);
    EXPECT_EQ(settings->delayLoadBehavior(), OVINSettingsInterface::kDelayLoadWithoutStore);
}

TEST_F(Session, RegistersImagesWithReusedIds)
{
    FakeWiring wiring;
    WiredSession wired(wiring);
    newOVINSession(pathSpec("/tmp/swap"), 0);
    OVINSession* session = OVINSession::Session();
    int a = 0, b = 0, c = 0, d = 0;
    for (int* image : {&a, &b, &c})
        session->appendImage(imageOf(*image));
    // Ids are handed out from 0, so a, b and c have 0, 1 and 2.
    EXPECT_EQ(wiring.ids.at(imageOf(c)), 2);
    session->removeImage(imageOf(b));
    session->appendImage(imageOf(d));
    // Removing b freed id 1, and the next image takes that gap instead of id 3.
    EXPECT_EQ(wiring.ids.at(imageOf(d)), 1);
    EXPECT_EQ(session->getImage(1), imageOf(d));
    EXPECT_EQ(session->getImage(3), nullptr);
    // A null image is ignored and doesn't raise the count.
    session->appendImage(nullptr);
    EXPECT_EQ(session->numImages(), 3);

    hackClearOvinTileCacheForApplyAffine();
    // Contexts are released in order of id, not of registration: d was added last but holds id 1,
    // so it comes between a and c.
    EXPECT_EQ(wiring.released, (std::vector<const ImageRep*>{imageOf(a), imageOf(d), imageOf(c)}));
}

TEST_F(Session, ImagesComeAndGoInManyThreads)
{
    FakeWiring wiring;
    WiredSession wired(wiring);
    newOVINSession(pathSpec("/tmp/swap"), 0);
    OVINSession* session = OVINSession::Session();
    constexpr int kThreads = 4, kImages = 200;
    // Sized in full before the threads start, so the address of each int stays fixed while it
    // serves as an image, and no two threads share one.
    std::vector<std::vector<int>> images(kThreads, std::vector<int>(kImages));
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int& image : images[t]) {
                session->appendImage(imageOf(image));
                // The count changes under other threads, so its value isn't checked here; the call
                // just reads the list while it is being altered.
                session->numImages();
            }
            for (int& image : images[t])
                session->removeImage(imageOf(image));
        });
    for (auto& thread : threads)
        thread.join();
    // All 4 * 200 = 800 images were removed by the threads that added them, so a lost or doubled
    // entry would show up as a count other than 0.
    EXPECT_EQ(session->numImages(), 0);
}
