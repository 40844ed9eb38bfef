#include "cashreports/movi_cat.h"
