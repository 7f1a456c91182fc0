/*
 * Moves each sensor exponentially towards the temperature it would settle at under the given
 * power, so at constant power one long step equals many short ones.
 */
#include "loadsim/Thermal.h"

#include <cmath>

namespace pelmora::loadsim {

void Thermal::advance(double watts, double seconds) {
    for (Sensor& s : sensors) {
        const double settled = kAmbientCelsius + s.kelvinPerWatt * watts;
        // At 100 W the first sensor settles at 25 + 0.06 * 100 = 31 degrees; starting from 25, it
        // reads about 28.8 after 90 s.
        s.celsius = settled + (s.celsius - settled) * std::exp(-seconds / s.timeConstantSeconds);
    }
}

}  // namespace pelmora::loadsim
