#pragma once

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/OvinResourceFinder.h>

namespace Jfif {

// Resource identifiers of the codec's property texts; a description is its name's identifier plus one.
constexpr unsigned kDensityName = 7104;
constexpr unsigned kCommentName = 7106;
constexpr unsigned kProgressiveName = 7108;
constexpr unsigned kCompressionName = 7110;

inline Ovin::StringBuffer text(unsigned id)
{
    Ovin::StringBuffer out;
    OvinResourceFinder::formatLoadString(id, out);
    return out;
}

// The largest side libjpeg accepts.
constexpr int kMaximumSide = 65500;
// What a reader's comment and a writer's comment may hold.
constexpr int kReadCommentBytes = 65500;
constexpr int kWriteCommentBytes = 65530;

} // namespace Jfif
