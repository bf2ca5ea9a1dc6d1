/*
 * Settles where kept pieces lie once the model's objects exist: made puts a serial in the slot of
 * a read child, and place turns the slots into each piece's neighbours and index. The made calls
 * therefore come before place, which runs once for a list, since it lowers the very indexes it
 * reads. keepFrom and adoptUnread set the report's folder, the first in the shared markup itself,
 * the second in a copy.
 */
#include "model/report/UnreadPlaces.h"

#include "model/report/UnreadReading.h"

void MadeChildren::made(std::uint32_t readBefore, std::uint64_t serial)
{
    if (readBefore < keys.size())
        keys[readBefore] = serial;
}

void MadeChildren::place(std::initializer_list<std::vector<UnreadElement>*> lists)
{
    std::vector<UnreadElement> none;
    // What was read and kept unread after all is no longer read.
    for (const std::vector<UnreadElement>* list : lists)
        if (list)
            for (const UnreadElement& piece : *list)
                if (piece.place.after == readThenUnread && piece.place.index < keys.size())
                    keys[piece.place.index] = readThenUnread;
    // Entry k counts the dropped slots before slot k; the one entry more serves a piece behind the
    // last child.
    std::vector<std::uint32_t> unreadBefore(keys.size() + 1, 0);
    for (std::size_t k = 0; k < keys.size(); ++k)
        unreadBefore[k + 1] = unreadBefore[k] + (keys[k] == readThenUnread ? 1 : 0);
    for (std::vector<UnreadElement>* list : lists)
        for (UnreadElement& piece : list ? *list : none) {
            UnreadPlace& place = piece.place;
            const std::size_t at = std::min<std::size_t>(place.index, keys.size());
            place.after = 0;
            place.before = 0;
            // A slot of 0 ends the search too: with keys {7, readThenUnread, 0, 9} a piece of
            // index 3 gets after 0, before 9 and index 3 - 1 = 2.
            for (std::size_t k = at; k > 0; --k)
                if (keys[k - 1] != readThenUnread) {
                    place.after = keys[k - 1];
                    break;
                }
            for (std::size_t k = at; k < keys.size(); ++k)
                if (keys[k] != readThenUnread) {
                    place.before = keys[k];
                    break;
                }
            place.index = std::uint32_t(at - unreadBefore[at]);
        }
}

void keepFrom(const std::shared_ptr<UnreadMarkup>& kept, const std::string& folder)
{
    if (!kept)
        return;
    kept->folder = folder;
    for (UnreadElement& element : kept->elements)
        element.folder = folder;
}

std::unique_ptr<UnreadMarkup> adoptUnread(const std::shared_ptr<UnreadMarkup>& kept, const std::string& folder)
{
    if (!kept)
        return nullptr;
    // Copied, so that the folder set here does not reach other holders of kept.
    auto own = std::make_unique<UnreadMarkup>(*kept);
    own->folder = folder;
    for (UnreadElement& element : own->elements)
        element.folder = folder;
    return own;
}
