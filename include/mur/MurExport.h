#pragma once

/// Marks what the host API library exports; everything else is hidden.
#define MUR_API __attribute__((visibility("default")))
