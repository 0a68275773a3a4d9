#include "controls/theme.h"
#include "app/entry.h"
