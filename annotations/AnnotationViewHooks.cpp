/*
 * Keeps the one installed hooks pointer, which is not owned here, and provides the default
 * node-list export together with the number and text helpers that the annotation code shares.
 */
#include "annotations/AnnotationViewHooks.h"

#include "annotations/AnnotationSupport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QString>

#include <charconv>

namespace {
AnnotationViewHooks* installedHooks = nullptr;
}

void setAnnotationViewHooks(AnnotationViewHooks* hooks) { installedHooks = hooks; }

AnnotationViewHooks* annotationViewHooks() { return installedHooks; }

void AnnotationViewHooks::exportNodeList(threeDrawClass_c* view)
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    RotVkNode* root = (hooks && view) ? hooks->getBaseNode() : nullptr;
    if (!root) {
        reportNotAvailable("AnnotationViewHooks::exportNodeList");
        return;
    }
    root->exportNodes();
}

GenericListView* annotationListViewOf(threeDrawClass_c* view)
{
    return view && installedHooks ? installedHooks->browserListView(view) : nullptr;
}

std::string formatSignificant(double value, int digits)
{
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign stays a point, and it writes no terminator,
    // hence result.ptr. With 8 digits, 0.02 gives "0.02" and 100000000 gives "1e+08".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

std::string textBeginning(const std::string& text)
{
    constexpr qsizetype shown = 40;
    // Decoded first so that the cut counts characters, not bytes, and cannot split a UTF-8
    // sequence.
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (decoded.size() <= shown)
        return text;
    return decoded.left(shown).toStdString() + "\u2026";
}

std::string annotationKindName(int type)
{
    return type == 110 ? "measurement" : type == 111 ? "tie-in" : "annotation";
}
