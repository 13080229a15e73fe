/*
 * Checks the MQ arithmetic decoder against a published sequence, and then its faster forms against
 * its own single steps. MQDecoder::decide takes one decision at a time and serves as the
 * reference, mqDecodeWithSpeedup works through a list of code words, and MQRun works on packed
 * contexts. Decoding changes both registers and contexts, so every comparison starts from two
 * fresh decoders that decoderOver builds alike. An MQRun has to be stored and its contexts
 * unpacked before the decoder's fields can be compared. The random inputs come from fixed seeds
 * and repeat from run to run.
 */
#include "sid/gen3/MQDecoder.h"
#include "sid/gen3/MQRun.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Sid;

namespace {

// The coder's published test sequence: 256 decisions in one context that starts in state 0 with MPS 0.
const std::vector<std::uint8_t> kCoded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                          0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                          0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
// The expected decisions are packed eight to a byte with the first one in the top bit, so 32 bytes
// hold all 256.
const std::vector<std::uint8_t> kDecisions = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                                              0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                                              0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};

int expectedBit(int i)
{
    // Decision 14 lies in byte 1, which is 0x02; the shift is 7 - 6 = 1 and the result 1.
    return (kDecisions[i / 8] >> (7 - i % 8)) & 1;
}

// A decoder over `bytes` with every context in state `state`, MPS 0, and the state's arrays named.
MQDecoder decoderOver(const std::vector<std::uint8_t>& bytes, int state)
{
    MQDecoder mq;
    for (int cx = 0; cx < kMQContexts; ++cx) {
        mq.stateIndex[cx] = static_cast<std::uint8_t>(state);
        // The value is kept beside the state index, so both have to come from the same table row.
        mq.qe[cx] = static_state_table[state].qe;
        mq.mps[cx] = 0;
    }
    mq.state.qe = mq.qe;
    mq.state.stateIndex = mq.stateIndex;
    mq.state.mps = mq.mps;
    mq.start(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return mq;
}

} // namespace

TEST(MQDecoder, DecodesThePublishedTestSequence)
{
    // Any context would do, as all start alike, but it must stay the same for the whole sequence
    // because the context adapts with the decisions.
    MQDecoder mq = decoderOver(kCoded, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(mq.decide(1), expectedBit(i)) << "decision " << i;

    MQDecoder batch = decoderOver(kCoded, 0);
    // A code word holds the context shifted left by one, so 2 asks for one decision in context 1,
    // as above.
    const std::vector<std::uint16_t> codes(256, 2);
    // No decision can be 9, so an entry left unwritten fails the comparison below.
    std::vector<std::uint8_t> out(256, 9);
    std::uint8_t* at = out.data();
    mqDecodeWithSpeedup(batch.state, 256, codes.data(), &at);
    EXPECT_EQ(at, out.data() + 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], expectedBit(i)) << "decision " << i;
}

TEST(MQDecoder, StartsSegmentsWithTheFirstTwoOrThreeBytes)
{
    // Without a carry the code register starts as 15 input bits below a zero. For 0x12, 0x34 that
    // is 0x12 << 7 = 0x900 plus 0x34 >> 1 = 0x1A, giving 0x091A, and mask 0x01 marks the one bit
    // of 0x34 still unread. After 0xFF the second byte is added unshifted: 0x7F80 + 0x85 = 0x8005,
    // but 0x7F80 + 0x05 = 0x7F85. That byte is then used up, so the third one is current and mask
    // 0x80 marks it as wholly unread.
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint32_t c;
        std::uint8_t mask, current;
    } cases[] = {
        {{0x12, 0x34}, 0x091A, 0x01, 0x34},       {{0x12}, 0x097F, 0x01, 0xFF}, // the filler after a byte below 0xFF
        {{0xFF, 0x85, 0x12}, 0x8005, 0x80, 0x12},                               // a carry, then the next byte whole
        {{0xFF, 0x05, 0x12}, 0x7F85, 0x80, 0x12}, {{0xFF}, 0x7FFF, 0x80, 0xFF}, // 0x7F after 0xFF, then 0xFF
    };
    for (const auto& c : cases) {
        MQDecoder mq;
        mq.start(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(mq.state.c, c.c);
        EXPECT_EQ(mq.state.a, 0x8000u);
        EXPECT_EQ(mq.state.mask, c.mask);
        EXPECT_EQ(mq.state.current, c.current);
    }
}

TEST(MQDecoder, FillsExhaustedDataWithAlternatingOnes)
{
    std::uint8_t last = 0x10;
    const std::uint8_t* p = &last;
    std::int32_t length = 0;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // Pointer and length go back in as the previous call left them; the filler starts with
        // 0xFF after the real byte 0x10, and every call offers exactly one byte.
        terminateRead(&p, &length);
        EXPECT_EQ(length, 1);
        seen.push_back(*p);
    }
    EXPECT_EQ(seen, (std::vector<int>{0xFF, 0x7F, 0xFF, 0x7F}));

    // Decoding far past the end keeps reading the filler and never fails.
    MQDecoder mq = decoderOver({0x00}, 0);
    for (int i = 0; i < 10000; ++i)
        mq.decide(i % kMQContexts);
    // This compares addresses, not values: the read position must rest on one of the two shared
    // filler bytes instead of moving on beyond the input.
    EXPECT_TRUE(mq.state.pointer == &byteFF || mq.state.pointer == &byte7F);
}

TEST(MQDecoder, RunsInContextZeroEqualSingleDecisions)
{
    std::mt19937 random(5);
    std::vector<std::vector<std::uint8_t>> inputs = {kCoded, std::vector<std::uint8_t>(12, 0x00),
                                                     std::vector<std::uint8_t>(12, 0xFF)};
    // Inputs of 1 to 40 bytes are short next to lists of up to 30 * 69 decisions, so the data can
    // run out in the middle of a run.
    for (int i = 0; i < 20; ++i) {
        std::vector<std::uint8_t> bytes(1 + random() % 40);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
        inputs.push_back(bytes);
    }
    for (const auto& bytes : inputs)
        for (int state : {0, 4, 6, 14, 20}) {
            std::vector<std::uint16_t> codes;
            std::vector<int> contexts; // -1 marks a decision of a run
            for (int k = 0; k < 30; ++k) {
                if (random() % 2) {
                    const int n = static_cast<int>(random() % 70);
                    // The word 0xFFFF announces a run and the next word gives its length, so two
                    // words stand for n decisions in context 0. A length of 0 uses up both words
                    // and writes nothing.
                    codes.push_back(0xFFFF);
                    codes.push_back(static_cast<std::uint16_t>(n));
                    contexts.insert(contexts.end(), n, 0);
                } else {
                    const int cx = static_cast<int>(random() % kMQContexts);
                    // The low bit is random while the expected decision depends on the context
                    // alone, so that bit must not affect the output.
                    codes.push_back(static_cast<std::uint16_t>(cx << 1 | (random() & 1)));
                    contexts.push_back(cx);
                }
            }
            MQDecoder single = decoderOver(bytes, state);
            std::vector<std::uint8_t> expected;
            expected.reserve(contexts.size());
            for (int cx : contexts)
                expected.push_back(static_cast<std::uint8_t>(single.decide(cx)));

            MQDecoder batch = decoderOver(bytes, state);
            // The spare byte keeps the buffer non-empty even if the list holds no decisions; it is
            // dropped before the comparison.
            std::vector<std::uint8_t> out(contexts.size() + 1, 7);
            std::uint8_t* at = out.data();
            // The count is in code words, not decisions: a run of 5 and one single decision make 3
            // words and 6 outputs.
            mqDecodeWithSpeedup(batch.state, static_cast<std::uint32_t>(codes.size()), codes.data(), &at);
            ASSERT_EQ(at - out.data(), static_cast<std::ptrdiff_t>(contexts.size()));
            out.pop_back();
            ASSERT_EQ(out, expected) << "state " << state;
            // Equal decisions do not yet prove equal registers; a difference here might show only
            // in later decisions.
            EXPECT_EQ(batch.state.a, single.state.a);
            EXPECT_EQ(batch.state.c, single.state.c);
        }
}

// The byte-wise run against the bit-serial steps, on streams full of 0xFF bytes, including 0xFF followed
// by a byte with its top bit set, which carries into the code register: the same decisions, contexts
// and registers, also past the end of the data.
TEST(MQDecoder, RunsDecideAsTheBitSerialSteps)
{
    std::mt19937 random(17);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::uint8_t> bytes(1 + random() % 30);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random() % 2 ? 0x80 | random() : random());
        const int state = static_cast<int>(random() % kMQStates);
        MQDecoder serial = decoderOver(bytes, state);
        MQDecoder byteWise = decoderOver(bytes, state);
        MQContext contexts[kMQContexts];
        mqPackContexts(byteWise, contexts);
        MQRun run(byteWise.state);
        for (int i = 0; i < 600; ++i) {
            const int cx = static_cast<int>(random() % kMQContexts);
            const int expected = serial.decide(cx);
            // Both entry points take turns on one run and one set of contexts, so each has to
            // leave a state from which the other can go on.
            const int got = i % 2 ? run.decide(contexts[cx]) : run.decideEvenly(contexts[cx]);
            ASSERT_EQ(got, expected) << "trial " << trial << ", decision " << i;
        }
        run.store();
        mqUnpackContexts(contexts, byteWise);
        EXPECT_EQ(byteWise.state.a, serial.state.a);
        EXPECT_EQ(byteWise.state.c, serial.state.c);
        EXPECT_EQ(byteWise.state.mask, serial.state.mask);
        EXPECT_EQ(byteWise.state.current, serial.state.current);
        EXPECT_EQ(byteWise.state.previousFF, serial.state.previousFF);
        for (int cx = 0; cx < kMQContexts; ++cx) {
            EXPECT_EQ(byteWise.stateIndex[cx], serial.stateIndex[cx]);
            EXPECT_EQ(byteWise.mps[cx], serial.mps[cx]);
            EXPECT_EQ(byteWise.qe[cx], serial.qe[cx]);
        }
    }
}

// A run stopped anywhere inside its data, where input is read ahead, stores the registers and the input
// position that the bit-serial steps have at that decision.
TEST(MQDecoder, RunsStopInsideTheDataAsTheBitSerialSteps)
{
    std::mt19937 random(23);
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<std::uint8_t> bytes(20 + random() % 60);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random() % 5 == 0 ? 0xFF : random());
        const int state = static_cast<int>(random() % kMQStates);
        // With 0 decisions, storing the untouched run has to give back the position that start()
        // set up.
        const int decisions = static_cast<int>(random() % 120);
        MQDecoder serial = decoderOver(bytes, state);
        MQDecoder byteWise = decoderOver(bytes, state);
        MQContext contexts[kMQContexts];
        mqPackContexts(byteWise, contexts);
        MQRun run(byteWise.state);
        for (int i = 0; i < decisions; ++i) {
            const int cx = static_cast<int>(random() % kMQContexts);
            ASSERT_EQ(run.decideEvenly(contexts[cx]), serial.decide(cx)) << "trial " << trial << ", decision " << i;
        }
        run.store();
        EXPECT_EQ(byteWise.state.a, serial.state.a);
        EXPECT_EQ(byteWise.state.c, serial.state.c);
        // Both decoders read the same vector, so their addresses can be compared. Bytes the run
        // has fetched ahead but not used must not count as consumed.
        EXPECT_EQ(byteWise.state.pointer, serial.state.pointer) << "trial " << trial;
        EXPECT_EQ(byteWise.state.mask, serial.state.mask) << "trial " << trial;
        EXPECT_EQ(byteWise.state.current, serial.state.current);
        EXPECT_EQ(byteWise.state.previousFF, serial.state.previousFF);
    }
}
