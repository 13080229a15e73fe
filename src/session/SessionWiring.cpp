#include "session/SessionWiring.h"

namespace Ovin {

// Replaced by the image code's definition wherever that is linked.
[[gnu::weak]] SessionWiringInterface* sessionWiring()
{
    return nullptr;
}

} // namespace Ovin
