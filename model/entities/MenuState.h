#pragma once
// One byte per master entry of the entity menus; a non-zero byte hides the
// entry from an object's context menu. Objects fill it in setPopUpMenuFlags.

#include <array>

constexpr int masterEntryCount = 47;
using MenuState = std::array<char, masterEntryCount>;
