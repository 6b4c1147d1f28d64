#pragma once

// For tests that drive the real program on an X server: with QXV_TEST_WINDOW_QUERY_SOCKET set
// to a path, the program answers on a local socket there what its top-level windows show, so
// a test can read the text of a window it found on the screen (message boxes included, which
// run their own event loop). Each connection sends "windows\n" and gets one JSON array:
// {"window": the native window id as text, "visible", "title", "class", "texts": the texts of
// its visible labels and buttons}. Nothing is listened to without the variable.
//
// With QXV_TEST_HOLD_DECODES set as well, the decoding workers start held: no picture is
// decoded for the screen (tiles and thumbnails show their placeholders) until a connection
// sends "release-decodes\n" (answered "released\n"), so a test can look at the placeholders
// for as long as it needs, then at the pictures.
//
// "layout-painted\n" is answered once a load's layout has been painted (every tile shown
// painted once, pictures or not): "painted COUNT NS\n", COUNT the layouts painted so far and
// NS the steady clock (CLOCK_MONOTONIC) in nanoseconds at the last one, so that a benchmark
// can time a launch to its first complete layout paint from another process.
//
// With QXV_TEST_SLOW_LOAD_MS=N as well, each slot a load fills takes N ms more, the interface
// thread asleep as in a slow read: a load of 64 slots then lasts long enough for a test to act
// while it runs (close the window while the loading dialog shows).
//
// Installed before the application object exists; starts with it.
void InstallTestWindowQuery();
