/*
 * Converts the contexts between the decoder's three arrays and the packed words that a run keeps.
 */
#include "sid/gen3/MQRun.h"

namespace Sid {

void mqPackContexts(const MQDecoder& mq, MQContext* contexts)
{
    // Qe comes from the table by state index; `mq.qe` is not read.
    for (int cx = 0; cx < kMQContexts; ++cx)
        contexts[cx] = mqContext(mq.stateIndex[cx], mq.mps[cx]);
}

void mqUnpackContexts(const MQContext* contexts, MQDecoder& mq)
{
    for (int cx = 0; cx < kMQContexts; ++cx) {
        mq.qe[cx] = static_cast<std::uint16_t>(contexts[cx] >> 32);
        mq.mps[cx] = static_cast<std::uint8_t>(contexts[cx] & 1);
        mq.stateIndex[cx] = static_cast<std::uint8_t>((contexts[cx] & 0xFF) >> 1);
    }
}

} // namespace Sid
