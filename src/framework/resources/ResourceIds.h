#pragma once

// Resource ids of the program's module.

// The alert badge: a 24 x 24 PNG with alpha, a red disc with a white exclamation mark on a
// transparent ground, of resource type "PNG".
inline constexpr unsigned IDB_ALERT = 140;

// The application's name: message-box captions, the settings key, the loading dialog's caption.
inline constexpr unsigned AFX_IDS_APP_TITLE = 57344;
// The main frame: the document template string (seven fields separated by line feeds) and the
// program icon.
inline constexpr unsigned IDR_MAINFRAME = 128;
// Dialogs: the about box, and the loading dialog with its progress bar.
inline constexpr unsigned IDD_ABOUTBOX = 100;
inline constexpr unsigned IDD_LOADING = 103;
inline constexpr unsigned IDC_PROGRESS = 1001;
