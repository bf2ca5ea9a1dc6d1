#include "model/scenetree/BundleConvergence.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool BundleConvergence::converged(double movement)
{
    moves.push_back(movement);
    while (static_cast<int>(moves.size()) > Window)
        moves.pop_front();
    return remaining() < SettledDistance;
}

double BundleConvergence::remaining() const
{
    const double never = std::numeric_limits<double>::infinity();
    if (static_cast<int>(moves.size()) < Window)
        return never;
    // A move that is not a number (a pose gone wrong) never settles.
    for (double m : moves)
        if (!(m >= 0.0))
            return never;
    if (*std::max_element(moves.begin(), moves.end()) < RoundingMove)
        return 0.0;
    // The share q of a move in the one before: the largest within the
    // window, so that a pass that happened to move little, or one large
    // early move, does not make the tail look shorter than it is.
    double q = 0.0;
    for (size_t k = 1; k < moves.size(); ++k) {
        if (moves[k - 1] <= 0.0) {
            if (moves[k] > 0.0)
                return never;
            continue;
        }
        q = std::max(q, moves[k] / moves[k - 1]);
    }
    if (q >= 1.0)
        return never;
    return moves.back() * q / (1.0 - q);
}
