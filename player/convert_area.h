// The mix's floats to 16-bit PCM.
#pragma once

#include <cstdint>

// Converts a float area to 16-bit samples: rounded half to even, clamped.
void ConvertArea(const float* area, int16_t* slot, int32_t samples);
