#pragma once
// The pictures of the list-view items: one base icon per item picture, each
// in ten variants (0 plain, 1 hidden mark, 2 red tick, 3 black cross, 4 red
// exclamation mark; 5..9 the same crossed out in red), and the two sets of
// traffic lights of targets. They are drawn once, from small pictures of the
// program's own, and shared by every list; items only point at them.
//
// Needs a GUI application (pixmaps).

#include <QColor>

class QPixmap;

namespace ItemIcons {

// Side of a base icon; variants 1-4 and 6-9 are twice as wide.
constexpr int iconSize = 12;
// Side of a traffic light.
constexpr int lightSize = 16;

// The pictures. Coloured model-object pictures come in a green (geometric
// objects) and a blue (other kinds) palette.
enum Picture {
    PictureQuestionMark,
    PictureDishedEnd,
    PictureCone,
    PictureSphere,
    PictureFlange,
    PictureBend,
    PicturePipe,
    PicturePlane,
    PicturePlaneMarked,
    PictureCSection,
    PictureISection,
    PictureLSection,
    PictureTSection,
    PictureSquareSection,
    PictureProfile,
    PictureMesh,
    PictureBlueStar,
    PictureGreySquare,
    PictureGreySquareOutline,
    PictureGreyTriangle,
    PictureCloud,
    PictureGroupNone,
    PictureGroupPipework,
    PictureGroupEquipment,
    PictureGroupStructure,
    PictureGroupCollection,
    PicturePipeFlow,
    PictureGlobe,
    PictureScan,
    PictureWhiteSquare,
    PictureScanDocument,
    PicturePicture,
    PicturePlan,
    PictureAnnotation1,
    PictureAnnotation2,
    PictureCategory,
    PictureTarget114,
    PictureTarget115,
    PictureTarget116,
    PictureTarget120,
    PictureTarget126,
    PictureTarget128,
    PictureFlagRed,
    PictureFlagBlue,
    PictureFlagOlive,
    PictureFlagGreen,
    PictureFlagBlack,
    PictureSurveyRed,
    PictureSurveyBlue,
    PictureSurveyLightBlue,
    PicturePointRed,
    PicturePointBlue,
    PictureTransparent,
    PictureCount
};
enum class Palette { Fixed = 0, Green = 1, Blue = 2 };

// The index of an icon set.
int setIndex(Picture picture, Palette palette);
constexpr int variantCount = 10;

// Draws every icon set against background (the list's background colour);
// sets already drawn stay. False, with a log line, when a set could not be
// drawn completely.
bool setupPixmaps(const QColor& background);
bool pixmapsReady();
// Drops every icon set (the traffic lights stay).
void deletePixmaps();
// A variant of a set; null when the sets are not drawn or the index is bad.
const QPixmap* iconVariant(int set, int variant);

// The six traffic lights (set 1 or 2; state 0 green, 1 yellow, 2 red), drawn
// on first use.
void createTrafficLights();
const QPixmap* trafficLight(int set, int state);

// A base icon: a square of iconSize in the background colour with the
// picture drawn over it.
QPixmap makeBackedPixmap(Picture picture, Palette palette, const QColor& background);
// A variant (0..9) of a base icon into out; false, with a log line, when it
// could not be made.
bool createModifiedPixmap(const QPixmap* base, int variant, QPixmap& out);

// The picture of a group of a kind (0..4; others the grey square).
Picture groupPicture(int groupKind);

} // namespace ItemIcons
