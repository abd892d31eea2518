#pragma once

#include <string>

#include "core/data/Bytes.hpp"

// Digests as lower-case hexadecimal text, computed by libcrypto.
namespace tarnveil::MD5 {
std::string hex(ByteView data);
} // namespace tarnveil::MD5

namespace tarnveil::Sha256 {
std::string hex(ByteView data);
} // namespace tarnveil::Sha256
