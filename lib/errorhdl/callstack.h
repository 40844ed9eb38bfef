// The routine markers live in platform/core, so that every layer can use
// them; this name stays for the code that includes it from here.
#pragma once

#include "platform/core/callstack.h"
