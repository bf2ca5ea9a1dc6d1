#pragma once
// What the things a model keeps unread reserve. Every element it keeps (of
// a kind the program does not know, an object it could not read, wherever
// in the report it lay: among objects, in a target, a mask, a plan) and
// every attribute it keeps is the model's own, whether a save writes it or
// it lies in an object deleted that Undo can bring back: no new object
// takes a name it holds, no new surface a file it names or any other text
// of it that could name one (whatever its tag, with blanks round it or
// not), and no save removes such a file.

#include "model/report/UnreadMarkup.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class RotVkNode;
class ThreeDEntity;
struct ModelReportData;

// Calls visit for every element kept unread under node: of the node, its
// objects and what they hold (masks too), its scan nodes' targets, its
// child nodes and, on a world view, its plans and pictures; with
// withDeleted those of objects deleted that Undo can bring back too.
// Comments are no elements.
void forEachUnreadElement(RotVkNode& node, bool withDeleted, const std::function<void(UnreadElement&)>& visit);
// The same of the node alone, without its child nodes (its plans still,
// on a world view), giving the markups too.
void forEachUnreadOfNode(RotVkNode& node, bool withDeleted, const std::function<void(UnreadElement&)>& element,
    const std::function<void(UnreadMarkup&)>& markup);
// Under one object, itself included.
void forEachUnreadElement(ThreeDEntity& object, const std::function<void(UnreadElement&)>& visit);
// Every markup kept with an element the program reads, as the same walk
// finds it.
void forEachUnreadMarkup(RotVkNode& node, bool withDeleted, const std::function<void(UnreadMarkup&)>& visit);
// Every element a report's data keeps unread, wherever it lies, and every
// markup it keeps.
void forEachUnreadElement(const ModelReportData& data, const std::function<void(const UnreadElement&)>& visit);
void forEachUnreadMarkup(const ModelReportData& data, const std::function<void(const UnreadMarkup&)>& visit);

// The clean absolute paths of the files an element names and of every
// other text it holds that could name one, from its folder (else from
// folder); those of the attributes a markup keeps.
std::vector<QString> reservedPathsOf(const UnreadElement& element, const std::string& folder);
std::vector<QString> reservedPathsOf(const UnreadMarkup& kept, const std::string& folder);
// The clean absolute path of a file an element read in folder names.
QString fileNamedFrom(const std::string& folder, const std::string& name);
