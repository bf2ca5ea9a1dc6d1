#pragma once
// Target centres as saddle points of the intensity surface. The patch is
// median filtered, a quadratic is fitted over a window round every pixel,
// each pixel is scored by the determinant of the fitted curvature (strongly
// negative at a saddle), the four best pixels that lie apart from each other
// are kept, and each is refined to a fraction of a pixel by the stationary
// point of a quadratic fitted to the score image round it.
//
// Images are doubles, width columns by height rows, row-major.

// One of the four best pixels: column x, row y and its score (lower is better).
struct SaddleCandidate {
    double x = 0.0;
    double y = 0.0;
    double score = 0.0;
};

// One result per candidate, in the candidates' order.
struct TargetCentreResult {
    double column = -1.0;
    double row = -1.0;
    double score = -1.0; // the candidate's score, or -1 for a refinement that failed
};

// Replaces the list's worst candidate, or the first one lying within
// mergeRadius of (x, y) that scores worse, by the pixel; the list stays
// sorted by score. A pixel near a better candidate changes nothing.
void updateSaddleCandidates(SaddleCandidate candidates[4], double x, double y, double score, double mergeRadius);

// Median filter over size x size neighbourhoods (the lower median for an even
// size); pixels whose neighbourhood leaves the image are copied. 0, or 1 when
// size is not 1, 2 or 3 (out is then not written).
int medianFilter(const double* image, int width, int height, int size, double* out);

// The centre fit of the patch target locator: window size n for the
// surface, score K = kxx kyy - kxy^2 outside a border of width separation
// (0 inside it, and the last row is not examined), candidates merged within
// separation pixels, refinement over a window of size separation on the
// score image. Only score mode 0 exists. A candidate whose refinement fails
// comes back as (-1, -1, -1); the others as the refined column and row plus
// the offsets, with the candidate's score. Answers 1.
int fitTargetCentre(const double* image, int width, int height, int medianSize, int scoreMode, int n, int separation,
    double columnOffset, double rowOffset, TargetCentreResult results[4]);

// The centre fit of the 2D windows: score K = 4 kxx kyy - kxy^2 everywhere,
// candidates merged within m + 1 pixels, refinement over a window of size m
// without guards; a candidate whose refinement fails keeps its pixel. Each
// result is (column, row, score).
void fitTargetCentreHessian(
    const double* image, int width, int height, int medianSize, int n, int m, TargetCentreResult results[4]);
