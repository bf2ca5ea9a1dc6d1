/*
 * Collects descriptions of what a copy leaves behind and reports them in one message. The first
 * CopyNotes alive registers itself in gathering(); the static note calls find it there, so cloning
 * code needs no reference to it. Its destructor unregisters it, then logs and shows the text.
 */
#include "model/entities/CopyNotes.h"

#include "math/Trace.h"
#include "model/entities/MeshObject.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/SceneTreeState.h"
#include "services/MessageKind.h"
#include "services/MessageList.h"

namespace {

// The notes that gather now: the first made of those that live, whose
// command is the one the user gave.
CopyNotes*& gathering()
{
    // Process-wide, as the copy a user's command makes is: only CopyNotes changes it.
    static CopyNotes* current = nullptr;
    return current;
}

// Gives, for instance, the mesh "A" for a named mesh and an unnamed object for anything else
// without a name.
std::string describeLeftOut(const ThreeDEntity& object)
{
    const std::string kind = dynamic_cast<const MeshObject*>(&object) ? "mesh" : "object";
    const std::string name = object.listedName();
    return name.empty() ? "an unnamed " + kind : "the " + kind + " \"" + name + "\"";
}

} // namespace

CopyNotes::CopyNotes()
{
    // A CopyNotes made while another gathers stays passive: notes go to the outer one, and its own
    // list remains empty.
    if (!gathering()) {
        gathering() = this;
        gathers = true;
    }
}

CopyNotes::~CopyNotes()
{
    if (!gathers)
        return;
    // Cleared before the early return below, or later notes would be added to a destroyed object.
    gathering() = nullptr;
    const std::string shown = text();
    if (shown.empty())
        return;
    writeTrace("CopyNotes", shown);
    // The message function may not be set; the log has the text either way.
    if (rotVkMsg)
        rotVkMsg(shown.c_str(), MessageInformation);
}

void CopyNotes::note(const std::string& what)
{
    if (CopyNotes* notes = gathering())
        notes->leftOut.push_back(what);
    else
        writeTrace("CopyNotes", "a copy leaves out " + what);
}

void CopyNotes::objectLeftOut(const ThreeDEntity& object)
{
    note(describeLeftOut(object)
        + (dynamic_cast<const MeshObject*>(&object) ? ": meshes are not copied" : ": it was not copied"));
}

void CopyNotes::unreadLeftOut(const ThreeDEntity& object, const UnreadElement& element)
{
    note(unreadElementText(element) + ", kept unread in " + describeLeftOut(object) + ": it is copied with its "
        + "object's members only");
}

std::string CopyNotes::text() const
{
    if (leftOut.empty())
        return std::string();
    const std::string heading = "The copy leaves out:";
    return heading + messageList(leftOut, heading);
}
