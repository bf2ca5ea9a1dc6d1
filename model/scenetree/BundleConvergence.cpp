#include "model/scenetree/BundleConvergence.h"

#include "math/PrincipalAxes.h"

#include <cmath>

bool BundleConvergence::converged(double value)
{
    values.push_back(value);
    while (static_cast<int>(values.size()) > Window)
        values.pop_front();
    if (static_cast<int>(values.size()) < Window)
        return false;

    // Covariance of the points (value_k, k), oldest first, divided by n - 1.
    const int n = Window;
    double meanValue = 0.0;
    double meanPass = 0.0;
    for (int k = 0; k < n; ++k) {
        meanValue += values[static_cast<size_t>(k)];
        meanPass += k;
    }
    meanValue /= n;
    meanPass /= n;
    double cov[4] = { 0.0, 0.0, 0.0, 0.0 };
    for (int k = 0; k < n; ++k) {
        const double dv = values[static_cast<size_t>(k)] - meanValue;
        const double dk = k - meanPass;
        cov[0] += dv * dv;
        cov[1] += dv * dk;
        cov[3] += dk * dk;
    }
    cov[2] = cov[1];
    for (double& c : cov)
        c /= (n - 1);

    // Eigenvectors as columns, the principal one first. The ratio of the
    // deviation components of the first and second columns is the change of
    // the deviation per pass along the principal axis; an eigenvector's sign
    // is arbitrary, so only its size counts. The points are taken in the
    // plane: a third, constant coordinate would only add a zero eigenvalue
    // that can take the second column's place when the deviation stands
    // still.
    PrincipalAxes axes;
    double vectors[4];
    axes.eigenN(2, cov, vectors);
    const double a = axes.eigenvectors[0];
    const double b = axes.eigenvectors[1];
    if (b == 0.0)
        return false;
    return std::fabs(a / b) < SettledChange;
}
