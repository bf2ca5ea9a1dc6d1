/*
 * Builds the comma-separated rows of the Object Info page and the length and position texts of the
 * HTML descriptions. A row string opens with infoNameAndTypeRows; infoTextRow and infoLengthRow
 * each begin with a comma, so they can be appended to it without a separator. The finished string
 * goes through showInfoRows to the installed window hooks, and the entity form of showInfoRows
 * first adds what the entity keeps unread.
 */
#include "model/entities/ObjectInfoText.h"

#include "math/Strings.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/report/UnreadMarkup.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"

#include <cmath>

std::string infoValue(const std::string& text) { return escapeSeparators(text, ",", '\\'); }

std::string infoNameAndTypeRows(const char* name, const char* typeText)
{
    // No leading comma here, so these rows must come first in the string; a null name becomes an
    // empty value, which keeps the triple complete.
    return "Name," + std::to_string(infoRowText) + "," + infoValue(name ? name : "") + infoTextRow("Type", typeText);
}

std::string infoTextRow(const char* label, const std::string& value)
{
    return std::string(",") + label + "," + std::to_string(infoRowText) + "," + infoValue(value);
}

std::string infoMemberText(const ThreeDEntity& entity)
{
    std::string type = entity.getTypeName();
    if (type.empty()) {
        // Reached when the entity gives no type name of its own; a type without a code either ends
        // as OBJECT, so the brackets are never empty here.
        const char* code = arObjectTypeName(entity.getObjectType());
        type = code ? code + 2 : "OBJECT"; // "ArPIPE" as "PIPE"
    }
    const std::string name = entity.listedName();
    return name.empty() ? "(" + type + ")" : name + " (" + type + ")";
}

std::string infoLengthRow(const char* label, double metres)
{
    return std::string(",") + label + "," + std::to_string(infoRowLength) + "," + formatLengthString(metres, true);
}

std::string infoPositionRows(threeDrawClass_c* view, const Vector3d& position, const char* label)
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (!view || !hooks)
        return std::string();
    return hooks->formatPosition(position, label, 3);
}

void showInfoRows(const std::string& rows, bool showPage)
{
    // Without installed hooks the rows are dropped silently.
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->showObjectInfoRows(rows, showPage);
}

std::string infoUnreadRows(const UnreadMarkup* kept)
{
    std::string rows;
    if (kept)
        for (const std::string& part : unreadPartTexts(*kept))
            rows += infoTextRow("Kept unread", part);
    return rows;
}

std::string infoUnreadRows(const ThreeDEntity& entity)
{
    std::string rows;
    // Three sources in a fixed order: unread child elements, the entity's own markup, then, for a
    // cloud, the markup kept by each record in its list.
    for (const UnreadElement& element : entity.unreadChildren())
        rows += infoTextRow("Kept unread", unreadElementText(element));
    rows += infoUnreadRows(entity.unreadMarkup());
    if (const auto* cloud = dynamic_cast<const CloudObject*>(&entity))
        for (const ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next)
            rows += infoUnreadRows(n->item->kept.get());
    return rows;
}

void showInfoRows(const ThreeDEntity& entity, const std::string& rows, bool showPage)
{
    // The unread rows go last, so the caller's rows, which open the string, stay in front.
    showInfoRows(rows + infoUnreadRows(entity), showPage);
}

std::string lengthText(double metres) { return formatLengthString(metres, false); }

std::string lengthWithUnitText(double metres) { return formatLengthString(metres, true); }

std::string htmlPosition(const Vector3d& p, bool compass)
{
    // North comes before east, and the sign moves into the letter: x = -3, y = 5 gives 5 N, then 3
    // W. Zero counts as S or W. Height keeps its sign, and without global variables the plain x,
    // y, z form is used. The unit is added to the whole triple, not to each number.
    if (compass && gv && gv->coordinateSystem == 1)
        return withLengthUnit(lengthText(std::fabs(p.y)) + " " + (p.y > 0 ? "N" : "S") + ", "
                   + lengthText(std::fabs(p.x)) + " " + (p.x > 0 ? "E" : "W") + ", " + lengthText(p.z))
            + "<br>";
    return withLengthUnit(lengthText(p.x) + ", " + lengthText(p.y) + ", " + lengthText(p.z)) + "<br>";
}
