#include "lib/db/fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lib/db/test_support.h"
#include "lib/errorhdl/error.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using dbtest::DbTest;

// One record of AMOUNT N(18,2), COUNT N(19,0) and NAME C(10), whose
// numeric bytes a test replaces as a damaged file would hold them.
class Fields : public DbTest {
 public:
  void SetUp() override {
    ASSERT_TRUE(
        ws().create_table(path("t"),
                          {{"AMOUNT", 'N', 18, 2}, {"COUNT", 'N', 19, 0}, {"NAME", 'C', 10, 0}})
            .ok());
    ASSERT_TRUE(ws().use(path("t"), "T").ok());
    ASSERT_TRUE(a().append_blank().ok());
    ASSERT_TRUE(a().put("NAME", std::string("ROSSI")).ok());
    ASSERT_TRUE(a().commit().ok());
    ASSERT_TRUE(a().unlock_all().ok());
  }
  platform::dbf::WorkArea& a() { return ws().current(); }
  // Stores `bytes` right-aligned in the field, then rereads the record.
  void poke(const char* name, const std::string& bytes) {
    platform::dbf::DbfFile& t = *a().table();
    const int i = t.field_index(name);
    const std::size_t width =
        static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(i)].length);
    std::string record;
    ASSERT_TRUE(t.read_record(1, record).ok());
    record.replace(t.offsets()[static_cast<std::size_t>(i)], width,
                   std::string(width - bytes.size(), ' ') + bytes);
    ASSERT_TRUE(t.write_record(1, record).ok());
    ASSERT_TRUE(a().go_to(1).ok());
  }
};

// What each reader makes of the damaged bytes: the damaged-field error that
// names the table, record and field, never an empty value or 0.
TEST_F(Fields, DamagedNumbersAreAnErrorNeverAFigure) {
  struct Case {
    const char* field;
    const char* bytes;
    bool value_reads;  // db::field still gives the stored number
    const char* fault;
  } cases[] = {
      {"AMOUNT", "nan", false, "\"nan\" is not a number"},
      {"AMOUNT", "-inf", false, "\"-inf\" is not a number"},
      {"AMOUNT", "12A4.00", false, "\"12A4.00\" is not a number"},
      {"AMOUNT", "1.2.3", false, "is not a number"},
      {"AMOUNT", "99999999999999.00", true, "field AMOUNT: an amount out of range"},
      {"COUNT", "9999999999999999999", true, "field COUNT: a number out of range"},
  };
  for (const Case& c : cases) {
    poke(c.field, c.bytes);
    const auto fails = [&](const char* what, const std::function<void()>& read) {
      try {
        read();
        ADD_FAILURE() << what << " read " << c.bytes;
      } catch (const db::DamagedField& e) {
        EXPECT_EQ(e.status().file(), path("t.dbf")) << c.bytes;
        EXPECT_NE(e.status().message().find("record 1, field " + std::string(c.field)),
                  std::string::npos)
            << e.status().message();
        EXPECT_NE(e.status().message().find(c.fault), std::string::npos) << e.status().message();
        // Uncaught, it is shown and logged as the engine's own read error.
        EXPECT_EQ(e.info().subsystem, "DBFNTX");
        EXPECT_EQ(e.info().subcode, errorhdl::subcode::kCorruption);
        EXPECT_EQ(e.info().file, path("t.dbf"));
      }
    };
    if (c.value_reads)
      EXPECT_NO_THROW((void)db::field(a(), c.field)) << c.bytes;
    else {
      fails("field", [&] { (void)db::field(a(), c.field); });
      fails("field by number", [&] { (void)db::field(a(), a().field_index(c.field)); });
      fails("number by number", [&] { (void)db::number_at(a(), a().field_index(c.field)); });
    }
    const bool amount = std::string(c.field) == "AMOUNT";
    if (amount) {
      fails("money", [&] { (void)db::money(a(), c.field); });
      fails("money by number", [&] { (void)db::money(a(), a().field_index(c.field)); });
    }
    // An amount beyond any money is still a whole number of euros.
    if (!c.value_reads || !amount) fails("number", [&] { (void)db::number(a(), c.field); });
    // The record's other fields still read.
    EXPECT_EQ(db::text(a(), "NAME"), "ROSSI     ");
    poke(c.field, "0");
  }
}

TEST_F(Fields, AFieldTheTableLacksReadsEmpty) {
  EXPECT_TRUE(db::field(a(), "NOPE").is_nil());
  EXPECT_TRUE(db::field(a(), a().field_index("NOPE")).is_nil());
  EXPECT_EQ(db::number(a(), "NOPE"), 0);
  EXPECT_TRUE(db::money(a(), "NOPE").is_zero());
  EXPECT_TRUE(db::money(a(), a().field_index("NOPE")).is_zero());
  poke("AMOUNT", "-1234.56");
  EXPECT_EQ(db::money(a(), "AMOUNT").cents(), -123456);
  EXPECT_EQ(db::money(a(), a().field_index("AMOUNT")).cents(), -123456);
  EXPECT_EQ(db::number_at(a(), a().field_index("NOPE")), 0);
  EXPECT_TRUE(db::date_at(a(), a().field_index("NOPE")).empty());
  EXPECT_EQ(db::number_at(a(), a().field_index("AMOUNT")), -1234.56);
  // A field of another type goes the long way and reads as field() does.
  EXPECT_EQ(db::number_at(a(), a().field_index("NAME")), 0);
}

TEST_F(Fields, TheAlertNamesTheOutcomeTheTableAndTheFault) {
  poke("AMOUNT", "abc");
  script().key(key::Enter);
  try {
    (void)db::money(a(), "AMOUNT");
    ADD_FAILURE() << "read";
  } catch (const db::DamagedField& e) {
    db::alert_damaged(e, "stampa non eseguita");
  }
  EXPECT_GT(spy().screens_with("ERRORE: campo danneggiato, stampa non eseguita"), 0);
  EXPECT_GT(spy().screens_with("t.dbf"), 0);
  EXPECT_GT(spy().screens_with("record 1, field AMOUNT"), 0);
}

}  // namespace
