#pragma once

// Resource ids of the program's module.

// The alert badge: a 24 x 24 PNG with alpha, a red disc with a white exclamation mark on a
// transparent ground, of resource type "PNG".
inline constexpr unsigned IDB_ALERT = 140;
