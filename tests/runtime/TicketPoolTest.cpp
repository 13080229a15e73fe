/*
 * Checks that a run time's pool of I/O tickets blocks a submitter when it is used up, and that
 * several threads can draw on it at once. Each request takes a ticket from writeFile or readFile,
 * is waited for with redeem, and goes back to the pool through releaseIOTicket. Completion alone
 * doesn't free a ticket, which is what the first test relies on.
 */
#include "runtime/LinuxRunTime.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Ovin;

TEST(TicketPool, AFullPoolWaitsForARelease)
{
    Testing::TempDir dir;
    LinuxRunTime runTime;
    const AsciiStringBuffer path(dir.file("swap").c_str());
    const int file = runTime.createPath(&path, true);
    ASSERT_GT(file, 0);

    // Every ticket holds a request that has completed and is not released.
    std::vector<unsigned char> buffers(LinuxRunTime::kTickets);
    std::vector<FileIOTicket*> tickets;
    for (unsigned char& buffer : buffers) {
        tickets.push_back(runTime.writeFile(&buffer, 1, 0, file));
        ASSERT_TRUE(tickets.back()->redeem(-1));
    }

    // Stays null while the submitter is blocked inside writeFile; it is atomic because this thread
    // reads it as the other writes.
    std::atomic<FileIOTicket*> late = nullptr;
    unsigned char lateBuffer = 42;
    std::jthread submitter([&] { late = runTime.writeFile(&lateBuffer, 1, 7, file); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(late.load(), nullptr);

    runTime.releaseIOTicket(tickets[17]);
    submitter.join();
    // Ticket 17 was the one free slot, so the late request must have got that same object.
    ASSERT_EQ(late.load(), tickets[17]);
    EXPECT_EQ(late.load()->result(), &lateBuffer);
    EXPECT_TRUE(late.load()->redeem(-1));
    runTime.releaseIOTicket(late);
    for (FileIOTicket* ticket : tickets) {
        // Ticket 17 was already released through late, so it is skipped here.
        if (ticket != tickets[17])
            runTime.releaseIOTicket(ticket);
    }
}

TEST(TicketPool, ThreadsShareThePool)
{
    Testing::TempDir dir;
    LinuxRunTime runTime;
    const AsciiStringBuffer path(dir.file("swap").c_str());
    const int file = runTime.createPath(&path, true);
    // The division rounds down, so four batches never add up to more than kTickets.
    constexpr int kThreads = 4, kBatch = LinuxRunTime::kTickets / kThreads, kBlocks = 3 * kBatch, kBlockBytes = 512;

    // Each thread writes its own interleaved blocks, then reads them back, a batch of requests at a time. A thread
    // that held tickets while it waited for more could wait for ever, so the batches together fit the pool.
    std::vector<std::jthread> threads;
    // The vector's destructor joins the threads before runTime and dir, declared earlier, are
    // destroyed.
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Testing::Bytes data = Testing::randomBytes(kBlocks * kBlockBytes, t + 10);
            Testing::Bytes back(data.size());
            for (bool reading : {false, true}) {
                for (int first = 0; first < kBlocks; first += kBatch) {
                    std::vector<FileIOTicket*> out;
                    for (int b = first; b < first + kBatch; ++b) {
                        // Block 2 of thread 1 lies at (2 * 4 + 1) * 512 = 4608, so no two threads
                        // touch the same bytes.
                        const long long at = (static_cast<long long>(b) * kThreads + t) * kBlockBytes;
                        out.push_back(reading ? runTime.readFile(&back[b * kBlockBytes], kBlockBytes, at, file)
                                              : runTime.writeFile(&data[b * kBlockBytes], kBlockBytes, at, file));
                    }
                    for (FileIOTicket* ticket : out) {
                        EXPECT_TRUE(ticket->redeem(-1));
                        runTime.releaseIOTicket(ticket);
                    }
                }
            }
            EXPECT_EQ(back, data);
        });
    }
}
