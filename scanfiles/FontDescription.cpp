#include "scanfiles/FontDescription.h"

#include <QFont>

std::string fontDescription(const QFont& font)
{
    std::string text = font.family().toLatin1().toStdString();
    text += ",";
    text += std::to_string(font.pointSize());
    // The options file keeps the five weights of the old weight scale
    // (25 Light, 50 Normal, 63 DemiBold, 75 Bold, 87 Black); each matches
    // one of today's named weights exactly.
    switch (font.weight()) {
    case QFont::Light:
        text += ",Light,";
        break;
    case QFont::DemiBold:
        text += ",DemiBold,";
        break;
    case QFont::Bold:
        text += ",Bold,";
        break;
    case QFont::Black:
        text += ",Black,";
        break;
    default:
        text += ",Normal,";
        break;
    }
    text += font.italic() ? "Italic" : "Not Italic";
    return text;
}
