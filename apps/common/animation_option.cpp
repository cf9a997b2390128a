/*
 * Builds an option whose closure accepts only decimal digits and writes through the caller's
 * reference, so that variable must outlive the option.
 */
#include "apps/common/animation_option.h"

#include <string>

namespace ketrel2 {

TCommandOption AnimationOption(size_t& animation) {
  return {{"--animation"}, true, [&animation](const std::string& value, std::string& error) {
            size_t n = 0;
            // At most nine digits keeps n within 999999999; a longer value may wrap n, which is
            // then discarded.
            bool digits = !value.empty() && value.size() <= 9;
            for (char c : value) {
              if (c < '0' || c > '9') digits = false;
              n = n * 10 + static_cast<size_t>(c - '0');
            }
            if (!digits) {
              error = "--animation takes the number of an animation (0 for the first), not '" + value + "'";
              return false;
            }
            animation = n;
            return true;
          }};
}

}  // namespace ketrel2
