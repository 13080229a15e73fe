#pragma once

#include <ovin/base/OVINException.h>

#include <mur/MurException.h>

/// The host's exception in place of the library's, which is deleted. Its text is copied first and passed only as
/// an argument.
MurException* hostExceptionFor(Ovin::OVINException* exception);
