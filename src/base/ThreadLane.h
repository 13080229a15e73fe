#pragma once

namespace Ovin {

/// A small number that the calling thread holds for its lifetime: the smallest that no living thread holds. A thread
/// that ends gives its number back, so that threads made later take the numbers, and with them the files and
/// descriptors kept by number, of threads that are gone, rather than ever further ones.
unsigned threadLane();

} // namespace Ovin
