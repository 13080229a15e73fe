#pragma once

namespace Ovin {

/// Throws `ImageFilterException*` "No valid inputs" (`kNoValidInputs`), for a stage whose input is missing or
/// cannot give rows of the model that the stage needs. A caller that was handed the input keeps it.
[[noreturn]] void throwNoValidInputs();

} // namespace Ovin
