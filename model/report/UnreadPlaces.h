#pragma once
// The places of what an opening keeps unread among the objects it makes:
// a report says how many of the elements the program reads lay before each
// kept element (UnreadPlace::index); once the model is made, each takes the
// serials of the objects it lay between, so that a save puts it back there
// wherever those objects are then, and an element read but kept unread
// after all (a faulty pipe, a mesh whose file cannot be read) no longer
// counts among what was read.

#include "model/report/UnreadMarkup.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class MadeChildren {
public:
    // For an element of readCount children the program reads.
    explicit MadeChildren(std::uint32_t readCount)
        : keys(readCount, 0)
    {
    }
    // The read child after readBefore others became the object of serial.
    void made(std::uint32_t readBefore, std::uint64_t serial);
    // Gives every kept piece of the lists (null: none) its place among what
    // was made.
    void place(std::initializer_list<std::vector<UnreadElement>*> lists);

private:
    std::vector<std::uint64_t> keys; // serial, 0 for no object, readThenUnread
};

// What an opening keeps of an element, for the object or node made of it:
// its kept elements name their files from the report's folder.
std::unique_ptr<UnreadMarkup> adoptUnread(const std::shared_ptr<UnreadMarkup>& kept, const std::string& folder);
// The same for what a record holds and shares (a plan's, a picture's).
void keepFrom(const std::shared_ptr<UnreadMarkup>& kept, const std::string& folder);
