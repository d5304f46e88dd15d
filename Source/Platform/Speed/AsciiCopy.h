#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Copies the bytes to Destination (room for all of them) in the same pass that checks them:
// true when they are plain ASCII; false, with an incomplete copy, when they are not.
bool CopyIfAscii(std::span<const std::uint8_t> Bytes, std::uint8_t* Destination);
