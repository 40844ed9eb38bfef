#include "documents/lett.h"
#include <gtest/gtest.h>
