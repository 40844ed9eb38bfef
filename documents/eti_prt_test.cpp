#include "documents/eti_prt.h"
#include <gtest/gtest.h>
