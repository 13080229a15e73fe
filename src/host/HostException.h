#pragma once

#include <ovin/base/OVINException.h>

#include <mur/MurException.h>

/// The host's exception in place of the library's, which is deleted: its message, then its cause after ": " when
/// it has one. The text is copied first and passed only as an argument.
MurException* hostExceptionFor(Ovin::OVINException* exception);

/// Throws the host's bad-alloc message, which also stands for text that cannot be converted.
[[noreturn]] void throwHostBadAlloc();
