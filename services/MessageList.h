#pragma once
// Messages that name many things (the objects an opening could not read,
// those a save leaves out, files, scans, annotations): a box shows a count
// and the first few, one a line, and the run log names every one, so that
// a list of thousands still gives a box that fits the screen and shows at
// once. Every box a message shows is held to the same bound
// (boundedMessageText), whatever text it is given.

#include <cstddef>
#include <string>
#include <vector>

// How many of the things a list names a box shows.
inline constexpr std::size_t messageListShown = 12;
// The most lines a box shows; a longer text keeps its start and its end
// (the question it asks), the lines between counted.
inline constexpr std::size_t messageLines = 40;

// The things a message names, for its text: each on a line of its own
// (each line starts with a line end), the first messageListShown of them,
// then "and 2,988 more, named in the run log". The log gets every one,
// under heading, the words the list follows in the message.
std::string messageList(const std::vector<std::string>& items, const std::string& heading);

// The text a message box shows of text: at most messageLines lines, what
// is left out said where it was. (A box keeps itself within the screen's
// width, its long lines cut at its edge.) The run log keeps the whole text
// (showMessage writes it there).
std::string boundedMessageText(const std::string& text);
