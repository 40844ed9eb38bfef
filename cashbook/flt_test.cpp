#include "cashbook/flt.h"
