// The forms of the length-unit and number-input functions that take their
// settings from the options object. Before the options object exists the
// option defaults (metres, no compass letters) hold.

#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/numbers/NumberText.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QVariant>

namespace {

int currentIOUnits()
{
    return gv ? gv->defaultIOUnits : ioUnitsMetres;
}

} // namespace

NumberGuardSettings currentNumberGuardSettings()
{
    NumberGuardSettings settings;
    if (gv) {
        settings.ioUnits = gv->defaultIOUnits;
        settings.coordinateSystem = gv->coordinateSystem;
    }
    // The decimal separator of the user's locale, as the windows show the
    // numbers the C library writes for it.
    settings.localeSeparator = QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
    return settings;
}

const char* printUnits()
{
    return printUnits(currentIOUnits());
}

void updateUnitsWidgets(QLabel* label)
{
    updateUnitsWidgets(label, currentIOUnits());
}

void unitsInForceChanged()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->property(lengthUnitsLabelProperty).toBool())
            updateUnitsWidgets(label);
}

const char* formatLength(double metres, bool withUnit)
{
    return formatLength(metres, withUnit, currentIOUnits());
}

std::string formatLengthString(double metres, bool withUnit)
{
    return formatLengthString(metres, withUnit, currentIOUnits(), gv ? gv->decimalPlaces : 4);
}

std::string formatPositionString(double x, double y, double z)
{
    return formatPositionString(x, y, z, currentIOUnits(), gv ? gv->decimalPlaces : 4);
}
