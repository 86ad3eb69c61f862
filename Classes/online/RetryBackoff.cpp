/*
 * Successive calls give 1, 2, 4, 8, 16, 32, 60, 60 until reset.
 */
#include "online/RetryBackoff.h"

#include <algorithm>

float RetryBackoff::next() {
    last_ = last_ <= 0 ? kFirstSeconds : std::min(last_ * 2, kLongestSeconds);
    return last_;
}
