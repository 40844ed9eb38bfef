// Helpers shared by the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/dbf/status.h"

#define ASSERT_OK(expr)                                 \
  do {                                                  \
    const ::platform::dbf::Status _s = (expr);          \
    ASSERT_TRUE(_s.ok()) << #expr << ": " << _s.text(); \
  } while (0)
#define EXPECT_OK(expr)                                 \
  do {                                                  \
    const ::platform::dbf::Status _s = (expr);          \
    EXPECT_TRUE(_s.ok()) << #expr << ": " << _s.text(); \
  } while (0)
