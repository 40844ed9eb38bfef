// The fixture of the tests of a quote's documents: the practice tables with
// a patient, a quote and its items and invoices, the print device "OUT".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/db.h"
#include "platform/core/date.h"
#include "platform/core/value.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace doctest {

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// A Number of width w with d decimals; for example, n(12.5, 11, 2) matches the money fields.
inline Value n(double v, int w = 6, int d = 0) {
  return Number{v, w, d};
}

// count blanks; b(3) is three spaces.
inline std::string b(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// `text` at 1-based `column` of `line`, lengthened as needed.
inline std::string at(std::string line, int column, const std::string& text) {
  // Pads with blanks when the line is too short. For example, at("ab", 4, "xy") widens "ab" to
  // five characters and writes "xy" at indexes 3 and 4, giving "ab xy"; column must be at least 1.
  if (line.size() < static_cast<std::size_t>(column - 1) + text.size())
    line.resize(static_cast<std::size_t>(column - 1) + text.size(), ' ');
  line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return line;
}

// `text` split at CR LF.
inline std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    // When no CR LF remains, substr with npos takes the rest, so "a\r\nb" gives {"a","b"}, "a\r\n"
    // gives {"a",""}, and "" gives {""}.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

class QuoteDocuments : public dmtest::PracticeTables {
 protected:
  // The quote number used by default for items and invoices, so that they belong to the quote made
  // with quote(kRif, ...).
  static constexpr long kRif = 5;

  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
    // CSETUP's single record holds the letterhead fields M1, M2, M3 and M7, two CC fields and the
    // quote footer.
    add("CSETUP", {{"M1", Value("Studio Dentistico Bianchi")},
                   {"M2", Value("Via Po 2")},
                   {"M3", Value("00100 Roma")},
                   {"M7", Value("Tel 06 1234")},
                   {"CC1", Value("SUP")},
                   {"CC8", Value("OTT")},
                   {"PSPREV", Value("Validita' 60 giorni")}});
    add("CTAR", {{"COD", Value("A01")}, {"DESCR", Value("Otturazione in composito")}});
    add("CTAR", {{"COD", Value("B02")}, {"DESCR", Value("Corona")}});
    add("CTAR", {{"COD", Value("G01")}, {"DESCR", Value("Igiene orale professionale completa")}});
    // One patient with CRIF 1, left current in CCLI.
    const std::uint32_t r = add("CCLI", {{"CRIF", n(1)},
                                         {"TITOLO", Value("Sig.")},
                                         {"COGNOME", Value("ROSSI")},
                                         {"NOME", Value("MARIO")},
                                         {"INDIRIZZO", Value("Via Roma 1")},
                                         {"CAP", Value("00184")},
                                         {"CITTA", Value("ROMA")},
                                         {"SP", Value("RM")},
                                         {"EMAIL", Value("mario@example.org")}});
    EXPECT_TRUE(table("CCLI").go_to(r).ok());
  }
  void TearDown() override { print::discard(); }

  // Overwrites fields of the single CSETUP record under its lock; a failed put names the field.
  void settings(const dmtest::Fields& fields) {
    platform::dbf::WorkArea& a = table("CSETUP");
    ASSERT_TRUE(a.go_to(1).ok());
    ASSERT_TRUE(a.lock_record(1).ok());
    for (const auto& [name, value] : fields) ASSERT_TRUE(a.put(name, value).ok()) << name;
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  // Adds a quote for patient 1, where an empty printed date means never printed. It leaves CINT
  // current and selected, which is what current_quote reads.
  std::uint32_t quote(long rif, const char* date, const char* printed = "",
                      const char* notes = "") {
    const std::uint32_t r = add("CINT", {{"CRIF", n(1)},
                                         {"RIF", n(rif)},
                                         {"DPREVE", Value(Date::from_text(date))},
                                         {"DSTAMPA", Value(Date::from_text(printed))},
                                         {"MEMO", Value(std::string(notes))}});
    EXPECT_TRUE(table("CINT").go_to(r).ok());
    EXPECT_TRUE(db::workspace().select("CINT"));
    return r;
  }
  // The defaults describe a state-"N" item with code A01 in slot 1 of quote kRif, with no price,
  // date or operator.
  struct Item {
    long idx = 1;
    const char* code = "A01";
    const char* state = "N";
    double price = 0;
    long numero = 0;
    const char* done = "";
    const char* op = "";
    const char* note = "";
    long rif = kRif;
  };
  void item(const Item& i) {
    // IDX has width 3 and price has width 11 with 2 decimals, matching the CDAT layout the
    // documents read.
    add("CDAT", {{"RIF", n(i.rif)},
                 {"IDX", n(i.idx, 3)},
                 {"COD_TAR", Value(i.code)},
                 {"STATO", Value(i.state)},
                 {"PREZZO", n(i.price, 11, 2)},
                 {"NUMERO", n(i.numero, 2)},
                 {"DESEGUITO", Value(Date::from_text(i.done))},
                 {"COD_OPE", Value(i.op)},
                 {"ANNOTAZIO", Value(i.note)}});
  }
  // Adds an invoice row of quote rif; an empty date leaves DEMISS blank.
  void invoice(const char* tipo, double importo, double sconto = 0, const char* date = "",
               long rif = kRif) {
    add("CFAT", {{"RIF", n(rif)},
                 {"TIPO", Value(tipo)},
                 {"IMPORTO", n(importo, 11, 2)},
                 {"SCONTO", n(sconto, 11, 2)},
                 {"DEMISS", Value(Date::from_text(date))}});
  }
};

}  // namespace doctest
