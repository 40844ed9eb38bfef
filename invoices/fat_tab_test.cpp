#include "invoices/fat_tab.h"

#include <gtest/gtest.h>
