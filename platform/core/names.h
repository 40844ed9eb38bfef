// The short names the program's modules use for the platform: the table
// engine, the console and its key codes, and the value types of the core.
// Each module includes this instead of spelling the names out again.
#pragma once

#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"

namespace platform::dbf {}
namespace platform::console::key {}

namespace pd = platform::dbf;
namespace con = platform::console;
namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Money;
using platform::core::Number;
using platform::core::Value;
