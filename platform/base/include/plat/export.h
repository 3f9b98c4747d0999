#pragma once
// Symbols of the shared platform layer that other modules may call.
#define PLAT_API __attribute__((visibility("default")))
