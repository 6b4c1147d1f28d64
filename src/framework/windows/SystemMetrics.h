#pragma once

// System metrics, in logical pixels (the values of a 96-dpi screen; Qt scales logical pixels
// to the screen). Metrics the program does not use read as 0.
int GetSystemMetrics(int nIndex);
