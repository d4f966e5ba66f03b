// The points of presses made on the beat, 20 ms before it and 20 ms after it, by the keys for
// 0 to 3 lanes away, at the speed of every level of every mode and at the top level's shortest
// travel time. Prints one line per travel time and, last, the on-beat figure over presses on
// the beat made at a frame and at four moments between frames:
//   judgement on-beat: min=3 max=3
#include <algorithm>
#include <cstdio>
#include <limits>

#include "support/JudgementRig.hpp"

int main() {
    using lanefall::testing::JudgedPress;
    lanefall::testing::JudgementRig rig;
    int low = std::numeric_limits<int>::max();
    int high = std::numeric_limits<int>::min();
    for (float travel : rig.TravelTimes()) {
        std::printf("judgement travel %.1fs:", static_cast<double>(travel));
        for (int early : {20, 0, -20}) {
            std::printf(" %+dms", -early);
            for (int lanes = 0; lanes <= 3; ++lanes) {
                // A miss or a loss counts as no points.
                JudgedPress press = rig.Press(travel, lanes, early);
                const int points = press.lost ? -1 : press.points;
                std::printf(" %d", points);
                if (early == 0) {
                    low = std::min(low, points);
                    high = std::max(high, points);
                    // The same on the beat, made a share of a frame before the frame reads it.
                    for (float share : {0.2f, 0.45f, 0.7f, 0.95f}) {
                        press = rig.Press(travel, lanes, 0,
                                          share * lanefall::testing::JudgementRig::kFrameTime);
                        const int between = press.lost ? -1 : press.points;
                        low = std::min(low, between);
                        high = std::max(high, between);
                    }
                }
            }
        }
        std::printf("\n");
    }
    std::printf("judgement on-beat: min=%d max=%d\n", low, high);
    return low == 3 && high == 3 ? 0 : 1;
}
