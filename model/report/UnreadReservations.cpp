/*
 * Walks what a model or a report's data keeps unread and turns the names held there into file
 * paths. The live tree is walked by visitNode, which goes through visitObject, visitPlan and
 * visitMarkup and hands out changeable references; the visitData overloads do the same for report
 * data with const ones. Both take one callback for elements and one for markups, and an empty
 * callback switches that half off while the walk still goes everywhere. The reservedPathsOf
 * functions are separate from the walks: a caller feeds them what a walk delivers.
 */
#include "model/report/UnreadReservations.h"

#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ThreeDEntity.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDocument.h"
#include "platform/Paths.h"
#include "services/FileLocator.h"

#include <QDir>
#include <QFileInfo>

namespace {

using ElementVisit = std::function<void(UnreadElement&)>;
using MarkupVisit = std::function<void(UnreadMarkup&)>;

void visitMarkup(UnreadMarkup* kept, const ElementVisit& element, const MarkupVisit& markup)
{
    // Null is normal here: callers pass the bare pointer of whatever an item keeps, without
    // testing it first.
    if (!kept)
        return;
    // An empty std::function throws when called, so each callback is tested before use. The markup
    // is handed out before the elements inside it.
    if (markup)
        markup(*kept);
    if (element)
        for (UnreadElement& e : kept->elements)
            element(e);
}

// Goes depth first: what the object keeps itself, then the records of a cloud, then its child
// objects by recursion. A callback may change an element but must not add to or remove from the
// lists being walked, as the loops hold their place in them.
void visitObject(ThreeDEntity& object, const ElementVisit& element, const MarkupVisit& markup)
{
    if (element)
        for (UnreadElement& e : object.unreadChildren())
            element(e);
    visitMarkup(object.unreadMarkup(), element, markup);
    // Cloud records hang on cloud objects alone and are not in the child list, so the recursion
    // below would not reach their markup.
    if (auto* cloud = dynamic_cast<CloudObject*>(&object))
        for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next)
            visitMarkup(n->item->kept.get(), element, markup);
    for (ListNode<ThreeDEntity>* n = object.getChildList().head; n; n = n->next)
        visitObject(*n->item, element, markup);
}

void visitPlan(const ReportPlanRecord& plan, const ElementVisit& element, const MarkupVisit& markup)
{
    visitMarkup(plan.kept.get(), element, markup);
    for (const std::shared_ptr<UnreadMarkup>& picture : plan.picturesUnread)
        visitMarkup(picture.get(), element, markup);
}

void visitNode(
    RotVkNode& node, bool withDeleted, bool childNodes, const ElementVisit& element, const MarkupVisit& markup)
{
    if (element)
        for (UnreadElement& e : node.unreadObjects())
            element(e);
    visitMarkup(node.unreadMarkup(), element, markup);
    if (auto* image = dynamic_cast<ImageNode*>(&node))
        for (ImageNode::TargetUnread& target : image->unreadTargets())
            visitMarkup(target.kept.get(), element, markup);
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
        visitObject(*n->item, element, markup);
    // Deleted objects are held in a list of their own. The flag is passed on to child nodes, so
    // one call treats the whole subtree alike.
    if (withDeleted)
        for (ListNode<ThreeDEntity>* n = node.getDeletedObjects().head; n; n = n->next)
            visitObject(*n->item, element, markup);
    // A node at level 0 that is not the world node of its document gives only the plans it holds
    // as unfound; the document's plan records would otherwise be visited for a node they do not
    // belong to.
    if (node.getLevel() == 0) {
        // The plans are the world view's: those found, held by the model's
        // plan windows, and those kept as the report names them.
        if (const ModelDocument* model = node.getDocument(); model && model->worldNode() == &node)
            for (const ReportPlanRecord& plan : model->planRecords())
                visitPlan(plan, element, markup);
        for (const ReportPlanRecord& plan : node.getUnfoundPlans())
            visitPlan(plan, element, markup);
    }
    // The recursion passes true, so childNodes decides only whether the walk leaves the first
    // node; once below it, it goes to the bottom.
    if (childNodes)
        for (int i = 0; i < node.getNumChildren(); ++i)
            visitNode(*node.getChildNode(i), withDeleted, true, element, markup);
}

// Declared ahead because this overload and the five-argument one call each other, objects being
// nested in objects.
void visitData(const std::vector<ReportObject>& objects, const std::function<void(const UnreadElement&)>& element,
    const std::function<void(const UnreadMarkup&)>& markup);

void visitData(const UnreadMarkup* kept, const std::function<void(const UnreadElement&)>& element,
    const std::function<void(const UnreadMarkup&)>& markup)
{
    if (!kept)
        return;
    if (markup)
        markup(*kept);
    if (element)
        for (const UnreadElement& e : kept->elements)
            element(e);
}

// The report, a viewpoint, an image and an object each hold the same three things: loose elements,
// a markup and a list of objects. This overload handles them for all four.
void visitData(const std::vector<UnreadElement>& unread, const UnreadMarkup* kept,
    const std::vector<ReportObject>& objects, const std::function<void(const UnreadElement&)>& element,
    const std::function<void(const UnreadMarkup&)>& markup)
{
    if (element)
        for (const UnreadElement& e : unread)
            element(e);
    visitData(kept, element, markup);
    visitData(objects, element, markup);
}

void visitData(const std::vector<ReportObject>& objects, const std::function<void(const UnreadElement&)>& element,
    const std::function<void(const UnreadMarkup&)>& markup)
{
    // The recursion ends at an object whose children list is empty, since the loop then does
    // nothing.
    for (const ReportObject& o : objects) {
        for (const ReportCloudMask& mask : o.masks)
            visitData(mask.kept.get(), element, markup);
        visitData(o.unreadChildren, o.kept.get(), o.children, element, markup);
    }
}

// Follows the nesting of the data: the report's own part, then each viewpoint with its survey
// points and images, then the plans with their pictures. A new place that keeps unread things has
// to be added here and in the walk of the live tree, or its names are missed.
void visitData(const ModelReportData& data, const std::function<void(const UnreadElement&)>& element,
    const std::function<void(const UnreadMarkup&)>& markup)
{
    visitData(data.unreadObjects, data.kept.get(), data.objects, element, markup);
    for (const ReportViewpoint& v : data.viewpoints) {
        visitData(v.unreadObjects, v.kept.get(), v.objects, element, markup);
        for (const ReportPointUnread& p : v.surveyPointsUnread)
            visitData(p.kept.get(), element, markup);
        for (const ReportImage& i : v.images) {
            visitData(i.unreadObjects, i.kept.get(), i.objects, element, markup);
            for (const ReportPointUnread& p : i.surveyPointsUnread)
                visitData(p.kept.get(), element, markup);
            for (const auto& target : i.targetsUnread)
                visitData(target.second.get(), element, markup);
        }
    }
    for (const ReportPlanRecord& plan : data.plans) {
        visitData(plan.kept.get(), element, markup);
        for (const std::shared_ptr<UnreadMarkup>& picture : plan.picturesUnread)
            visitData(picture.get(), element, markup);
    }
}

} // namespace

void forEachUnreadElement(RotVkNode& node, bool withDeleted, const std::function<void(UnreadElement&)>& visit)
{
    // The nullptr becomes an empty markup callback, which the walk skips. The elements inside
    // markups are still visited.
    visitNode(node, withDeleted, true, visit, nullptr);
}

void forEachUnreadOfNode(RotVkNode& node, bool withDeleted, const std::function<void(UnreadElement&)>& element,
    const std::function<void(UnreadMarkup&)>& markup)
{
    visitNode(node, withDeleted, false, element, markup);
}

void forEachUnreadElement(ThreeDEntity& object, const std::function<void(UnreadElement&)>& visit)
{
    visitObject(object, visit, nullptr);
}

void forEachUnreadMarkup(RotVkNode& node, bool withDeleted, const std::function<void(UnreadMarkup&)>& visit)
{
    // With no element callback the element loops are skipped, but the walk still descends through
    // objects, plans and child nodes to reach their markups.
    visitNode(node, withDeleted, true, nullptr, visit);
}

void forEachUnreadElement(const ModelReportData& data, const std::function<void(const UnreadElement&)>& visit)
{
    visitData(data, visit, nullptr);
}

void forEachUnreadMarkup(const ModelReportData& data, const std::function<void(const UnreadMarkup&)>& visit)
{
    visitData(data, nullptr, visit);
}

// An absolute name stands by itself, and either test is enough to make it so. With no folder, a
// relative name is taken from the current working directory. Otherwise it is joined to folder and
// cleaned: "../c/x.xyz" in "/a/b" gives "/a/c/x.xyz". That join is absolute only when folder is.
QString fileNamedFrom(const std::string& folder, const std::string& name)
{
    const QString named = QString::fromStdString(orv::platform::toForwardSlashes(name));
    if (QDir::isAbsolutePath(named) || isAbsoluteFileName(name) || folder.empty())
        return QDir::cleanPath(QFileInfo(named).absoluteFilePath());
    return QDir::cleanPath(QString::fromStdString(folder) + QLatin1Char('/') + named);
}

std::vector<QString> reservedPathsOf(const UnreadElement& element, const std::string& folder)
{
    // The folder the element was read in comes first; the caller's folder serves only when that is
    // empty.
    const std::string& from = element.folder.empty() ? folder : element.folder;
    std::vector<QString> paths;
    // Files come first, then mentions, each in its own order. A name that stands in both gives its
    // path twice, and no path is checked for existence.
    for (const std::vector<std::string>* names : { &element.files, &element.mentions })
        for (const std::string& name : *names)
            paths.push_back(fileNamedFrom(from, name));
    return paths;
}

// Covers the markup's own mentions only. The elements it holds have folders of their own and go
// through the other overload.
std::vector<QString> reservedPathsOf(const UnreadMarkup& kept, const std::string& folder)
{
    const std::string& from = kept.folder.empty() ? folder : kept.folder;
    std::vector<QString> paths;
    for (const std::string& name : kept.mentions)
        paths.push_back(fileNamedFrom(from, name));
    return paths;
}
