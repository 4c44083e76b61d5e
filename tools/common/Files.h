#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes as the whole file (created or replaced). False when the
// file cannot be opened, written or closed.
bool writeFile (const std::string& path, const std::vector<std::uint8_t>& bytes);
