#pragma once

// Registers the program's resources with the ResourceModule; called once, on its first use.
void RegisterProgramResources();

// The program's version ("1.71"): the about box shows it, and both programs' --version print
// it. It is the build's project version, so the package carries the same.
const char* ProgramVersion();
