/*
 * Builds a tree of nodes from a model report while the XML streams past and judges it on the way,
 * without a second pass. A handler's state number, node stack and last element name decide what a
 * start tag, an end tag or a text means. Texts go to the node on top of the stack; a displacement
 * is judged at once with the tolerance and target attributes read so far, and its flag spreads to
 * the ancestors. The tolerance therefore has to come before the displacements it is meant to
 * judge.
 */
#include "registration/ReportReader.h"

#include "model/report/ModelReportNames.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>
#include <iterator>

namespace {

// A displacement is judged by this range unless its target says how far it
// was from the scanner.
constexpr double defaultTargetRange = 10.0;

// What a "targetPositionLocal" attribute gives: the target's distance from
// the scanner, when it holds three numbers. The writer separates them by
// tabs, which the XML reader hands over as blanks.
bool rangeOf(const QString& position, double& range)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = position.split(blanks, Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return false;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok)
            return false;
    }
    range = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return true;
}

} // namespace

// Converts just the digits and the one point found at the front, so trailing text cannot make the
// conversion fail. A sign, a blank or an exponent letter ends the number: "12e3" gives 12 and "-1"
// gives 0.
double reportLeadingNumber(const QString& text)
{
    QString prefix;
    bool point = false;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (point)
                break;
            point = true;
        } else if (!c.isDigit()) {
            break;
        }
        prefix += c;
    }
    bool ok = false;
    const double value = prefix.toDouble(&ok);
    return ok ? value : 0.0;
}

namespace {

bool ReportNodeState::*flagOf(int verdict)
{
    return verdict == 0 ? &ReportNodeState::withinTolerance
                        : (verdict == 1 ? &ReportNodeState::nearTolerance : &ReportNodeState::beyondTolerance);
}

// The reader's states (0 to 10) as the elements nest.
class ReportXmlHandler {
public:
    explicit ReportXmlHandler(ReportTree& tree)
        : tree(tree)
    {
    }

    // An error ends the loop like the end of the input does, so it is looked for afterwards; the
    // nodes built until then stay in the tree.
    bool read(QIODevice& input)
    {
        QXmlStreamReader xml(&input);
        // With processing on, a prefix without a namespace declaration would be an error.
        xml.setNamespaceProcessing(false);
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                startElement(xml);
                break;
            case QXmlStreamReader::EndElement:
                endElement(xml.qualifiedName().toString());
                break;
            case QXmlStreamReader::Characters:
                characters(xml.text().toString());
                break;
            default:
                break;
            }
        }
        if (xml.hasError()) {
            tree.problem = QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
            return false;
        }
        return true;
    }

private:
    ReportNode* top() const { return stack.empty() ? nullptr : stack.back(); }

    // A node labelled label; the "Model" node at the top, any other after
    // the last child of the top of the stack. Every element of a state
    // pushes one entry, so that its end pops it: null where no node could
    // be made (a "Model" in a model, an element outside one).
    ReportNode* push(const QString& label, const QXmlStreamAttributes& attributes, bool model)
    {
        ReportNode* parent = top();
        std::vector<std::unique_ptr<ReportNode>>* siblings = nullptr;
        if (model && stack.empty())
            siblings = &tree.roots;
        else if (!model && parent)
            siblings = &parent->children;
        if (!siblings) {
            stack.push_back(nullptr);
            return nullptr;
        }
        auto node = std::make_unique<ReportNode>();
        node->label = label;
        node->itemId = nextId++;
        node->parent = model ? nullptr : parent;
        node->expanded = model;
        for (const QXmlStreamAttribute& a : attributes)
            node->details
                += a.qualifiedName().toString() + QLatin1Char('\t') + a.value().toString() + QLatin1Char('\n');
        if (node->details.isEmpty())
            node->details = QStringLiteral("No details for this node");
        // The node lives on the heap, so the raw pointer put on the stack stays valid when the
        // vector of siblings grows. The tree keeps the ownership.
        siblings->push_back(std::move(node));
        stack.push_back(siblings->back().get());
        return stack.back();
    }

    // Looks the element up under the current state. A match changes the state and pushes one stack
    // entry. An element not listed there changes neither, but its name is kept so that characters
    // can tell whose text follows.
    void startElement(QXmlStreamReader& xml)
    {
        const QString name = xml.qualifiedName().toString();
        elementName = name;
        struct Step {
            int from;
            const char* element;
            int to;
            const char* label; // null: the element's local name
            bool value;
        };
        // State 10 serves the coordinates of both vectors, since the element name tells them apart
        // on the way back. The last column marks the nodes that carry a displacement.
        static const Step steps[] = {
            { 0, ovr::Model, 1, "Model", false },
            { 1, ovr::Viewpoint, 3, "Viewpoint", false },
            { 1, ovr::Tolerance, 2, "Tolerance", false },
            { 3, ovr::Image, 5, "Image", false },
            { 5, ovr::Target, 6, "Target", false },
            { 5, ovr::SurveyPoint, 4, "Survey point", false },
            { 4, ovr::SurveyPointVector, 9, "Vector", false },
            { 6, ovr::ResultantDistance, 7, "Displacement from survey or bundle", true },
            { 6, ovr::DisplacementVector, 8, "Vector", false },
            { 8, ovr::TargetX, 10, nullptr, true },
            { 8, ovr::TargetY, 10, nullptr, true },
            { 8, ovr::TargetZ, 10, nullptr, true },
            { 9, ovr::SurveyPointX, 10, nullptr, false },
            { 9, ovr::SurveyPointY, 10, nullptr, false },
            { 9, ovr::SurveyPointZ, 10, nullptr, false },
        };
        for (const Step& s : steps) {
            if (state != s.from || name != QLatin1String(s.element))
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            // Kept because the elements inside the target need its position after the reader has
            // moved past this tag. Replacing the whole set keeps a target without a position from
            // inheriting the previous one.
            if (s.to == 6)
                targetAttributes = attributes;
            state = s.to;
            const QString label = s.label ? QString::fromLatin1(s.label) : xml.name().toString();
            if (ReportNode* node = push(label, attributes, s.from == 0)) {
                node->isValue = s.value;
                node->editable = s.to == 2;
            }
            return;
        }
    }

    // Mirrors startElement: an end tag listed under the current state pops the entry its start
    // pushed and returns to the outer state. Other end tags are passed over, as those of plain
    // name elements, which pushed nothing.
    void endElement(const QString& name)
    {
        struct Back {
            int from;
            const char* element;
            int to;
        };
        static const Back backs[] = { { 1, ovr::Model, 0 }, { 2, ovr::Tolerance, 1 }, { 3, ovr::Viewpoint, 1 },
            { 4, ovr::SurveyPoint, 5 }, { 5, ovr::Image, 3 }, { 6, ovr::Target, 5 }, { 7, ovr::ResultantDistance, 6 },
            { 8, ovr::DisplacementVector, 6 }, { 9, ovr::SurveyPointVector, 4 }, { 10, ovr::TargetX, 8 },
            { 10, ovr::TargetY, 8 }, { 10, ovr::TargetZ, 8 }, { 10, ovr::SurveyPointX, 9 },
            { 10, ovr::SurveyPointY, 9 }, { 10, ovr::SurveyPointZ, 9 } };
        for (const Back& b : backs) {
            if (state != b.from || name != QLatin1String(b.element))
                continue;
            // State 5 is left by the end of an image, so its children are complete here. The
            // judging has to come before the pop, while the image is still on top.
            if (state == 5)
                judgeImage();
            if (!stack.empty())
                stack.pop_back();
            state = b.to;
            // Text between this end tag and the next start tag then matches no element and is
            // dropped.
            elementName.clear();
            return;
        }
    }

    // An image that shows a file name: fewer than three children with
    // children of their own make it red, else a child without any blue.
    void judgeImage()
    {
        ReportNode* image = top();
        if (!image || image->value.isEmpty())
            return;
        int matched = 0;
        bool unmatched = false;
        for (const auto& child : image->children) {
            if (!child->children.empty())
                ++matched;
            else
                unmatched = true;
        }
        // Of four children, three with children of their own give matched = 3 and a blue image;
        // two give a red one.
        if (matched < 3) {
            image->imageVerdict = 1;
            markReportNodeUpwards(image, &ReportNodeState::beyondTolerance);
        } else if (unmatched) {
            image->imageVerdict = 2;
            markReportNodeUpwards(image, &ReportNodeState::partlyMatched);
        }
    }

    void characters(const QString& text)
    {
        // Indentation between tags arrives as text that begins with a line break and must not
        // overwrite a value.
        if (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r')))
            return;
        ReportNode* node = top();
        const QString& e = elementName;
        const bool plainValue = (state == 1 && e == QLatin1String(ovr::ModelFilename))
            || (state == 3 && e == QLatin1String(ovr::ViewpointName))
            || (state == 4 && e == QLatin1String(ovr::SurveyPointName))
            || (state == 5 && e == QLatin1String(ovr::ImageFilename))
            || (state == 6 && e == QLatin1String(ovr::TargetName))
            || (state == 10 && e.startsWith(QLatin1String("SurveyPoint:")));
        if (plainValue) {
            if (node)
                node->value = text;
            return;
        }
        if (state == 2 && e == QLatin1String(ovr::Tolerance)) {
            if (node)
                node->value = text;
            // The writer appends "_1" when targets beyond 10 m are judged by
            // angle, "_0" otherwise.
            const QStringList parts = text.split(QLatin1Char('_'));
            // "0.006_1" gives 0.006 with the range rule on; "0.006" alone turns the rule off, even
            // when the default had it on.
            tree.tolerance = reportLeadingNumber(parts.value(0).trimmed());
            bool whole = false;
            const int rule = parts.size() > 1 ? parts[1].trimmed().toInt(&whole) : 0;
            tree.scaleWithRange = parts.size() > 1 && whole && rule > 0;
            return;
        }
        const bool displacement = (state == 7 && e == QLatin1String(ovr::ResultantDistance))
            || (state == 10 && e.startsWith(QLatin1String("Target:")));
        if (!displacement || !node)
            return;
        node->displacement = text.trimmed().toDouble();
        // This range is not above the limit in judgeDisplacement, so a target without a readable
        // position is judged by plain distance.
        double range = defaultTargetRange;
        if (targetAttributes.hasAttribute(QLatin1String(ovr::TargetPositionLocal))) {
            double r = 0.0;
            if (rangeOf(targetAttributes.value(QLatin1String(ovr::TargetPositionLocal)).toString(), r))
                range = r;
        }
        node->range = range;
        markReportNodeUpwards(
            node, flagOf(judgeDisplacement(node->displacement, node->range, tree.tolerance, tree.scaleWithRange)));
        node->value = text;
    }

    ReportTree& tree;
    std::vector<ReportNode*> stack; // newest last
    QString elementName;
    int state = 0;
    int nextId = 0;
    QXmlStreamAttributes targetAttributes;
};

} // namespace

// Above 10 m both sides become angles: the displacement seen from its range, the tolerance seen
// from 10 m. At 20 m with a tolerance of 0.01, a displacement of 0.012 gives about 0.0006 against
// 0.001 and is within, where the plain rule would call it near.
int judgeDisplacement(double d, double range, double t, bool scale)
{
    if (scale && range > defaultTargetRange) {
        d = std::atan(d / range);
        t = std::fabs(std::atan(0.1 * t));
    }
    if (std::fabs(d) < t)
        return 0;
    if (std::fabs(d) < 2 * t)
        return 1;
    // Both comparisons are strict, so a tolerance of 0 ends here even for a displacement of 0, and
    // so does a value that is not a number.
    return 2;
}

// Flags are added and none is cleared, so an ancestor can hold several at once.
void markReportNodeUpwards(ReportNode* node, bool ReportNodeState::*flag)
{
    for (; node; node = node->parent)
        node->*flag = true;
}

bool readReportTree(QIODevice& input, ReportTree& tree, double defaultTolerance, bool defaultScaleWithRange)
{
    // Set before reading, because a tolerance element overwrites them on the way. Roots already in
    // the tree are not removed; a new model is appended after them.
    tree.tolerance = defaultTolerance;
    tree.scaleWithRange = defaultScaleWithRange;
    tree.problem.clear();
    ReportXmlHandler handler(tree);
    return handler.read(input);
}
