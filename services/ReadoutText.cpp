#include "services/ReadoutText.h"

#include <QRegularExpression>
#include <QString>

namespace {

// The units a length may be written in; feet and inches carry their marks.
constexpr char unitWords[] = "(?:m|mm|cm|km|ft|in)(?![A-Za-z])";

} // namespace

std::string readoutTextFault(const std::string& shown)
{
    const QString text = QString::fromStdString(shown);
    // A number (or the bracket that closes a position) and its unit more
    // than one blank apart.
    static const QRegularExpression doubleBlank(QStringLiteral("[0-9\\])] {2,}") + QLatin1String(unitWords));
    if (const QRegularExpressionMatch found = doubleBlank.match(text); found.hasMatch())
        return "two blanks between a number and its unit: \"" + found.captured().toStdString() + "\"";
    // A length named by its label ("Dist. from previous pos'n:",
    // "Diameter: =") whose number ends the readout's item bare: the text or
    // its line ends, a stop or a comma follows, or what the readout adds in
    // brackets. Only numbers with a decimal point are lengths here (a count
    // after a label is no length), and a number words follow is a sentence
    // quoting it ("must be a whole number: 50.9 was not taken").
    static const QRegularExpression bareLength(
        QStringLiteral("(?:\\bdist\\.|\\b(?:distance|separation|diameter|radius|gap|range)\\b)"
                       "[A-Za-z0-9 '.()/]{0,40}?\\s*[:=]\\s*(?:=\\s*)?(-?[0-9]+\\.[0-9]+)(?![0-9])"
                       "(?=$|[.,;:)\\]\\n]|\\s*[(\\[])"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch found = bareLength.match(text); found.hasMatch())
        return "a length without its unit: \"" + found.captured().toStdString() + "\"";
    return std::string();
}
