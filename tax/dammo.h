// The lookup of a depreciable asset (AMMO, order 1 on ARIF).
#pragma once

#include <string>

#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"

struct AssetRecord {
  platform::core::Date data;      // 1: purchase date, the start of the plan
  std::string desc;               // 2
  long anni = 0;                  // 3: instalment years
  platform::core::Money importo;  // 4: total to depreciate
  platform::core::Date data_ins;  // 5

  static constexpr int kElements = 5;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// The asset with that number; blank values when there is none. AMMO keeps
// its record pointer and the caller's work area stays selected.
AssetRecord DAMMO(long arif);
// n = 0: the whole list; otherwise element n (nil outside 1 to 5).
platform::core::Value DAMMO(long arif, int n);
