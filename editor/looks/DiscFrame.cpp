/*
 * Lets DiscRenderer reuse a still picture for identical inputs; a NaN field makes a frame unequal
 * even to itself.
 */
#include "looks/DiscFrame.h"

bool DiscFrame::operator== (const DiscFrame& other) const
{
    return time == other.time && intro == other.intro && low == other.low && mid == other.mid
           && high == other.high && level == other.level && kick == other.kick && busy == other.busy
           && spin == other.spin && spec == other.spec && look == other.look;
}
