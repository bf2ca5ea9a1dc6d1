#pragma once
// What a copy of objects leaves out, said once the copy is made. A command
// that copies objects (a drop that copies, a multiple clone, a pasted
// viewpoint) makes a CopyNotes for the time it copies; a clone that leaves
// something behind (a mesh, which is not copied; what an object keeps
// unread when its children are not copied) notes it there, and the user
// hears of it in one message when the notes go. Notes made while no
// command gathers them go to the log.

#include <string>
#include <vector>

class ThreeDEntity;
struct UnreadElement;

class CopyNotes {
public:
    CopyNotes();
    ~CopyNotes();
    CopyNotes(const CopyNotes&) = delete;
    CopyNotes& operator=(const CopyNotes&) = delete;

    // The object was not copied.
    static void objectLeftOut(const ThreeDEntity& object);
    // What the object keeps unread was not copied with it.
    static void unreadLeftOut(const ThreeDEntity& object, const UnreadElement& element);
    // What the notes say; "" when nothing was left out.
    std::string text() const;

private:
    static void note(const std::string& what);
    std::vector<std::string> leftOut;
    bool gathers = false;
};
