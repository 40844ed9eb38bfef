/*
 * Prints documents with LETTERE to the file device OUT and compares what lies between the opening
 * codes and the last form feed with lines the tests build, one layout and type per case. A Python
 * checker decodes the print file as a printer would, to count pages and list the selections used.
 * A PDF rendering shows that a long post-scriptum stays on the page. A job refused at the device
 * menu prints nothing. The merge placeholders are tested on their own. The settings record is
 * written before each case, so copies, place and post-scriptum vary by case.
 */
#include "documents/lettere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/render.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

const std::string P10 = "\x1b(s10h10B";
const std::string P15 = "\x1b(s15h10B";

std::string b(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}
// A text padded with blanks to the wrapping width.
std::string pad(const std::string& s, int width) {
  return s + b(width - static_cast<int>(s.size()));
}

// A fax line: the label at column 3, the text at column 13, 68 columns at least.
std::string fx(const std::string& label, const std::string& text) {
  // For example, fx("DA:", "Studio Bianchi") gives two blanks, "DA:" and seven blanks, putting the
  // text at column 13 as the fax layout does.
  const std::string l = "  " + label + b(std::max(0, 10 - static_cast<int>(label.size()))) + text;
  return l.size() < 68 ? pad(l, 68) : l;
}

// Padded values, so the expected lines show that the merge trims them.
const MergeRecord kMerge{"  Dott. ", " Mario ", " Rossi  "};

// Prints documents with LETTERE to the file device "OUT" and reads back what
// each printed between the job's opening and closing printer codes.
class Letters : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
  }
  void TearDown() override { print::discard(); }

  void settings(int copies, const std::string& postscript, const std::string& place = "ROMA") {
    platform::dbf::WorkArea& a = table("CSETUP");
    // Makes the record on the first call; later calls rewrite the same record 1.
    if (a.reccount().value() == 0) {
      add("CSETUP", {});
    }
    ASSERT_TRUE(a.go_to(1).ok());
    ASSERT_TRUE(a.lock_record(1).ok());
    ASSERT_TRUE(a.put("NCL", Value(Number{static_cast<double>(copies), 1, 0})).ok());
    ASSERT_TRUE(a.put("D1", Value(place)).ok());
    ASSERT_TRUE(a.put("PSLETT", Value(postscript)).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }

  // The whole print file of one LETTERE call.
  std::string print(const std::string& type, const std::vector<std::string>& sender,
                    const std::vector<std::string>& recipient, const std::string& ca,
                    const std::string& subject, const std::string& text) {
    // The key 'O' answers the device menu LETTERE opens.
    script().key('O');
    EXPECT_TRUE(
        LETTERE(type, sender, recipient, ca, Date::from_ymd(2026, 3, 5), subject, text, kMerge));
    return print::testing::read_file(print::stream_path());
  }

  // The printed lines between the opening codes and the closing ones: each
  // copy's lines, each copy ended by a form feed.
  static std::string lines_of(const std::vector<std::string>& lines) {
    std::string s;
    // Each line is preceded by CR LF and the copy ends with a form feed, so the result matches one
    // copy's body_of.
    for (const std::string& l : lines) s += "\r\n" + l;
    return s + "\f";
  }
  static std::string body_of(const std::string& file) {
    const std::string opening = "\x1b(10U\x1b(s0T";
    const std::size_t start = file.find(opening);
    if (start == std::string::npos) return "<no opening codes>";
    // The cut runs to the last form feed and includes it, so with several copies every copy is
    // kept.
    const std::size_t end = file.rfind('\f');
    return file.substr(start + opening.size(), end + 1 - start - opening.size());
  }
};

std::vector<std::string> letter_head(const std::vector<std::string>& sender,
                                     const std::string& ca_line,
                                     const std::vector<std::string>& recipient) {
  std::vector<std::string> l;
  // These are the first eighteen lines the letter layout prints: eight sender rows, the C.A. row,
  // eight recipient rows, then place and date.
  for (std::size_t i = 0; i < 8; ++i) l.push_back(i < sender.size() ? P10 + " " + sender[i] : "");
  l.push_back(P10 + b(42) + ca_line);
  for (std::size_t i = 0; i < 8; ++i)
    l.push_back(i < recipient.size() ? P10 + b(42) + recipient[i] : "");
  l.push_back(P10 + b(42) + "ROMA, li 05-03-2026");
  return l;
}

struct LayoutCase {
  const char* name;
  std::string type;
  std::vector<std::string> sender, recipient;
  std::string ca, subject, text, postscript;
  std::vector<std::string> expected;
};

TEST_F(Letters, EachTypePrintsItsLayout) {
  const std::vector<std::string> two{"Studio Bianchi", "Via Roma 1"};
  std::vector<std::string> letter =
      letter_head(two, "C.A.Ufficio acquisti", {"Spett. Ditta", "Via Po 2"});
  for (const std::string& l :
       {std::string(""), std::string(""), b(5) + "OGGETTO: Preventivo", std::string(""),
        std::string(""), P10 + b(5) + pad("Gentile Dott. Rossi,", 58),
        P10 + b(5) + pad("saluti.", 58)})
    letter.push_back(l);
  std::vector<std::string> with_ps = letter;
  // The post-scriptum lines are wrapped at 78 columns and carry 15-cpi then 10-cpi. The two blank
  // rows and the privacy text carry 15-cpi twice.
  for (const std::string& l : {P15 + " " + P10 + pad("Uno", 78), P15 + " " + P10 + pad("Due", 78),
                               P15 + " " + P10 + pad("Tre", 78), P15 + " " + P15, P15 + " " + P15,
                               P15 + " " + P15 + "-- Privacy --",
                               P15 + " " + P15 +
                                   "L'emissione di questo documento dettagliato e' stata "
                                   "richiesta dal Paziente",
                               P15 + " " + P15 +
                                   "ed e' stato compilato nel rispetto del Regolamento Europeo "
                                   "(UE) n. 679/2016 sulla Privacy"})
    with_ps.push_back(l);

  const std::string rule(36, '-');
  // The same letter under every type that prints the letter layout.
  const auto a_letter = [&](const char* name, const char* type, const char* postscript,
                            const std::vector<std::string>& expected) {
    return LayoutCase{name,
                      type,
                      two,
                      {"Spett. Ditta", "Via Po 2"},
                      "Ufficio acquisti",
                      "Preventivo",
                      "Gentile $titolo $cognome,\r\nsaluti.",
                      postscript,
                      expected};
  };
  // The prescription trims " Sig. Rossi ". The memo ignores the sender, the attention text "x" and
  // the post-scriptum "PS". A 60-character word breaks into 58 characters and "ww".
  std::vector<LayoutCase> cases = {
      a_letter("letter", "L", "", letter),
      a_letter("letter with post-scriptum", "L", "Uno\r\nDue\r\nTre", with_ps),
      a_letter("other type", "X", "", letter),
      a_letter("empty type", "", "", letter),
      {"prescription prints the first recipient only",
       "R",
       two,
       {" Sig. Rossi ", "Via Po 2"},
       "",
       "Ricetta",
       "Amoxicillina",
       "",
       {b(10) + "Studio Bianchi", b(10) + "Via Roma 1", "", "", "", "", "", "",
        b(10) + "ROMA, li 05-03-2026", "", b(10) + "Sig. Rossi", "",
        b(15) + pad("Amoxicillina", 58)}},
      {"prescription with an empty body",
       "R",
       {},
       {},
       "",
       "",
       "",
       "",
       {"", "", "", "", "", "", "", "", b(10) + "ROMA, li 05-03-2026", "", b(10), "",
        b(15) + b(58)}},
      {"fax",
       "F",
       two,
       {"Ditta Po"},
       "",
       "Ordine",
       "Riga uno\r\nRiga due",
       "Grazie",
       {std::string(36, '='), fx("TRASMISSIONE FAX", ""), rule, fx("DA:", "Studio Bianchi"),
        fx("", "Via Roma 1"), rule, fx("A:", "Ditta Po"), rule, fx("DATA:", "05-03-2026"), rule,
        fx("OGGETTO:", "Ordine"), rule, "", "TESTO:" + b(9) + pad("Riga uno", 58),
        b(15) + pad("Riga due", 58), b(24) + pad("Grazie", 45)}},
      {"fax without sender lines",
       "F",
       {},
       {"Ditta Po"},
       "",
       "Ordine",
       "",
       "",
       {std::string(36, '='), fx("TRASMISSIONE FAX", ""), rule, rule, fx("A:", "Ditta Po"), rule,
        fx("DATA:", "05-03-2026"), rule, fx("OGGETTO:", "Ordine"), rule, "",
        "TESTO:" + b(9) + b(58), b(24) + b(45)}},
      {"memo",
       "P",
       two,
       {"Dott. Verdi", "Reparto"},
       "x",
       "Richiamo",
       "Chiamare $nome",
       "PS",
       {b(10) + "Dott. Verdi", b(10) + "Reparto", "", b(10) + "05-03-2026", "", b(10) + "Richiamo",
        "", b(15) + pad("Chiamare Mario", 58)}},
      {"memo with a tab and a word longer than the line",
       "P",
       {},
       {},
       "",
       "",
       "a\tb " + std::string(60, 'w'),
       "",
       {"", b(10) + "05-03-2026", "", b(10), "", b(15) + pad("a   b", 58),
        b(15) + std::string(58, 'w'), b(15) + pad("ww", 58)}},
  };
  // An attention text of 40 blanks counts as empty, and the empty subject leaves "OGGETTO: "
  // alone.
  std::vector<std::string> no_ca = letter_head({}, "", {});
  for (const std::string& l :
       {std::string(""), std::string(""), b(5) + "OGGETTO: ", std::string(""), std::string("")})
    no_ca.push_back(l);
  cases.push_back({"letter without attention text", "L", {}, {}, b(40), "", "", "", no_ca});
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The place " ROMA " checks that the layouts print it trimmed.
    settings(1, c.postscript, " ROMA ");
    const std::string file = print(c.type, c.sender, c.recipient, c.ca, c.subject, c.text);
    EXPECT_EQ(body_of(file), lines_of(c.expected));
  }
}

// Copies, the selections used and the widths, read by a checker of our own
// that decodes the file as a printer would.
TEST_F(Letters, ThePrintFileHoldsOnlyTheLayoutsSelections) {
  // A 120-character word and a 79-character one, each longer than the 78 columns it is wrapped in.
  const std::string ps200 = std::string(120, 'a') + " " + std::string(79, 'b');
  struct Case {
    const char* name;
    int copies;
    std::string postscript, subject;
    const char* expected;
  };
  // A subject holding ESC adds no selection of its own. Without a post-scriptum no 15-cpi
  // selection appears. Zero copies leaves only the job's opening selections.
  const Case cases[] = {
      {"two copies, a long post-scriptum wrapped within 80 columns", 2, ps200, "Prova",
       "pages 2\nselections (10U (s0T (s10h10B (s15h10B @ x\\x00 x\\x01\nstray -\nwidest 7.87\n"},
      {"a subject holding ESC", 1, "", "Pro\x1b(s3Bva",
       "pages 1\nselections (10U (s0T (s10h10B @ x\\x00 x\\x01\nstray -\nwidest 6.30\n"},
      {"no copies", 0, "PS", "Prova",
       "pages 0\nselections (10U (s0T @ x\\x00 x\\x01\nstray -\nwidest 0.00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings(c.copies, c.postscript);
    print("L", {"Studio"}, {"Ditta"}, "", c.subject,
          "Corpo\tcon tab e una parola " + std::string(70, 'x'));
    EXPECT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                          "/documents/oracle/check_print.py " + print::stream_path().string()),
              c.expected);
  }
}

TEST_F(Letters, WithoutASettingsRecordOneCopyPrints) {
  // No settings call here, so CSETUP has no record and the default of one copy holds.
  print("P", {}, {"Dott. Verdi"}, "", "Richiamo", "Corpo");
  EXPECT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                        "/documents/oracle/check_print.py " + print::stream_path().string()),
            "pages 1\nselections (10U (s0T @ x\\x00 x\\x01\nstray -\nwidest 7.30\n");
}

TEST_F(Letters, ALongPostScriptumStaysOnThePdfPage) {
  settings(1, std::string(120, 'Q') + " " + std::string(79, 'Z'));
  print("L", {"Studio"}, {"Ditta"}, "", "Prova", "Corpo");
  const std::string pdf = path("letter.pdf");
  ASSERT_TRUE(print::render_pdf(print::stream_path().string(), pdf));
  const std::string shown = dmtest::run("pdftotext -layout " + pdf + " -");
  // Every Q and Z of the post-scriptum is counted in the rendered text, so none was cut off the
  // page.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'Q'), 120) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'Z'), 79) << shown;
  EXPECT_NE(shown.find("-- Privacy --"), std::string::npos);
}

TEST_F(Letters, AJobThatCannotStartPrintsNothing) {
  // Esc refuses the device menu. The two alerts are each expected on screen and dismissed with
  // Enter.
  script()
      .key(key::Esc)  // the device menu
      .expect(print::testing::alert_line("STAMPANTE NON DISPONIBILE"))
      .key(key::Enter)
      .expect(print::testing::alert_line("INTERRUZIONE"))
      .key(key::Enter);
  EXPECT_TRUE(LETTERE("L", {}, {}, "", Date::from_ymd(2026, 3, 5), "", "", kMerge));
  // No device was recorded and the file device wrote no listing.
  EXPECT_EQ(LASTPRDEV(), "");
  EXPECT_FALSE(print::testing::out_listing());
}

TEST(MergePlaceholders, ReplacesEachPlaceholderByItsTrimmedValueOnce) {
  // The value for $nome is itself a placeholder name, to show that it is not replaced again.
  const MergeRecord merge{" Dott. ", "$cognome", " Rossi "};
  const std::pair<std::string, std::string> cases[] = {
      {"$titolo $cognome", "Dott. Rossi"},
      {"$Nome $NOME", "$Nome $NOME"},
      // A value is never read as a placeholder.
      {"Caro $nome", "Caro $cognome"},
      {"$nome$cognome$titolo$", "$cognomeRossiDott.$"},
      {"$", "$"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(documents::merge_placeholders(text, merge), expected) << text;
  // Empty values leave nothing in the placeholder's place.
  EXPECT_EQ(documents::merge_placeholders("[$nome]", MergeRecord{"", "", ""}), "[]");
}

}  // namespace
