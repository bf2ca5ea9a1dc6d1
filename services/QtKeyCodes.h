#pragma once

// Key codes as the interactive callbacks see them. Callbacks of picks and
// views compare keys with the old numbering of the toolkit (Space 32, Escape
// 4096 = 0x1000, Shift 0x1020, Control 0x1021, Alt 0x1023, the arrows
// 0x1012 to 0x1015 ...); today's keys number the special keys from
// 0x01000000. One table translates between the two.
//
// Event type numbers need no table: the types the callbacks use (2 press,
// 3 release, 4 double click, 5 move, 6 key press, 7 key release, 8 focus in,
// 10 enter, 11 leave, 12 paint, 13 move, 14 resize, 17 show, 18 hide,
// 31 wheel) are the values of QEvent::Type still. Mouse buttons keep their
// values too (1 left, 2 right, 4 middle).

namespace QtKeyCodes {

// The old code of a key; printable keys (below 0x1000) are unchanged, a
// special key missing from the table gives 0.
int oldKeyCode(int qtKey);

// Today's key of an old code; 0 for an old special code missing from the table.
int qtKey(int oldKeyCode);

constexpr int oldKeySpace = 0x20;
constexpr int oldKeyEscape = 0x1000;
constexpr int oldKeyShift = 0x1020;
constexpr int oldKeyControl = 0x1021;
constexpr int oldKeyAlt = 0x1023;

// Mouse buttons as the callbacks see them.
constexpr int leftButton = 1;
constexpr int rightButton = 2;
constexpr int middleButton = 4;

} // namespace QtKeyCodes
