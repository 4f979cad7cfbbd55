#pragma once
// Reversible XOR scrambling of short texts that are not to be readable at a glance: the service
// credentials, the proxy password, the recorded POI logs and the service's constant texts. Data
// scrambled with this table can only be read back with the same table.

#include <cstdint>

namespace ks {

inline constexpr int kScramblerRows = 4;
inline constexpr int kScramblerRowBytes = 128;

extern const std::uint8_t ScramblerTable[kScramblerRows][kScramblerRowBytes];

// XORs byte i of buffer with byte i of row (row modulo 4) for i below length and below 128.
// Applied twice with the same row it restores the data. Returns the number of bytes changed;
// bytes from 128 on stay as they are.
int Scramble(void* buffer, int length, int row);

}  // namespace ks
