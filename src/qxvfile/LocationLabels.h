#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxv {

// The fixed English name of an anatomical location code, or its decimal text when it has none
// ("Maxilla" for 1 and 91, "Quadrant 3" for 30, "36" for 36).
std::u16string LocationName(std::int32_t code);

// The label of a slot from its "Loc<n>=" code list: each non-empty ";"-item read as a 32-bit
// number and named; names joined with "," in list order; code 0 adds nothing.
std::u16string BuildLocationLabel(std::u16string_view codes);

} // namespace qxv
