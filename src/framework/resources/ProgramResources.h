#pragma once

// Registers the program's resources with the ResourceModule; called once, on its first use.
void RegisterProgramResources();
