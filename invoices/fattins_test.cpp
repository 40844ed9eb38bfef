#include "invoices/fattins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "datamodel/practice_tables_test.h"

namespace {

TEST(Placeholder, Builds) {}

}  // namespace
