#include "CFileException.h"
