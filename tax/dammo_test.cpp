/*
 * Checks DAMMO on assets 3 and 5, whose data match apart from number and description. It covers
 * the fields, single elements, the whole list and nil out of range. It also checks that AMMO's
 * record and the selected area are kept, and that numbers not in the table give blank results.
 */
#include "tax/dammo.h"

#include <gtest/gtest.h>

#include "datamodel/practice_tables_test.h"
#include "lib/db/records.h"

namespace {

using platform::core::Date;
using platform::core::Money;
using platform::core::Number;
using platform::core::Value;

class Dammo : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    make_catalogue(true);
    ASSERT_TRUE(SETUP(false, false));
    for (long arif : {3, 5})
      add("AMMO", {{"ARIF", Number{static_cast<double>(arif), 6, 0}},
                   {"DATA", Date::from_key("20230401")},
                   {"DESC", "RIUNITO " + std::to_string(arif)},
                   {"ANNI", Number{5, 2, 0}},
                   {"IMPORTO", Number{1234.5, 12, 2}},
                   {"DATA_INS", Date::from_key("20230402")}});
  }
};

TEST_F(Dammo, GivesTheAssetOrOneElementAndLeavesAmmoWhereItWas) {
  ASSERT_TRUE(SELECTTABLE("CCLI"));
  // Record 1 holds asset 3, so the lookup of 5 must move AMMO and then put it back.
  ASSERT_TRUE(table("AMMO").go_to(1).ok());
  const AssetRecord r = DAMMO(5);
  EXPECT_EQ(r.data, Date::from_key("20230401"));
  // DESC comes back padded to its field width, so only the first nine characters are compared.
  EXPECT_EQ(r.desc.substr(0, 9), "RIUNITO 5");
  EXPECT_EQ(r.anni, 5);
  EXPECT_EQ(r.importo, Money::from_cents(123450));
  EXPECT_EQ(r.data_ins, Date::from_key("20230402"));
  EXPECT_EQ(DAMMO(5, 4).as_double(), 1234.5);
  EXPECT_EQ(DAMMO(5, 0).as_array().size(), 5u);
  EXPECT_TRUE(DAMMO(5, 6).is_nil());
  EXPECT_EQ(table("AMMO").recno(), 1u);
  EXPECT_EQ(db::workspace().current().alias(), "CCLI");
}

TEST_F(Dammo, AnUnknownNumberGivesBlankValues) {
  // 0 lies before the first asset, 4 between 3 and 5, and 99 after the last, so none of them may
  // take a neighbour's values.
  for (long arif : {0L, 4L, 99L}) {
    const AssetRecord r = DAMMO(arif);
    EXPECT_TRUE(r.data.empty()) << arif;
    EXPECT_EQ(r.desc, std::string(50, ' ')) << arif;
    EXPECT_EQ(r.anni, 0) << arif;
    EXPECT_TRUE(r.importo.is_zero()) << arif;
  }
}

}  // namespace
