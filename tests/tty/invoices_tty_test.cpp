// Invoices of a data folder that an older installation wrote, in real
// terminals: its invoices carry FLG_PA set, and neither the invoice lists
// nor a new invoice take them for forms still open; a workstation killed
// with its invoice form open leaves no invoice behind, and its number goes
// to the next one.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <sstream>
#include <string>

#include "einvoice/issuer_test.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

constexpr const char* kBar = " Exit  paZienti  Primanota";

std::string this_year() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return std::to_string(tm.tm_year + 1900);
}

// Every terminal a workstation of its own.
std::string workstation() {
  return std::string("env -u STAT_ID -u COMPUTERNAME ") + PLANZOTI_EXE;
}

// From the registry, on its first patient, to the invoices of the first
// quote (or of the second: the quote menu holds its quote for one
// workstation); false when a screen on the way did not show.
bool invoices_opened(TmuxSession& t, bool second_quote = false) {
  t.send_keys({"M-F10"});
  if (!pane_shows(t, "PREVENTIVI PAZIENTE")) return false;
  if (second_quote && !keys_taken(t, {"Down"})) return false;
  t.send_keys({"M-F10"});
  if (!pane_shows(t, "OPZIONI")) return false;
  t.send_keys({"3"});
  return pane_shows(t, "F11=FattElettr/XML");
}

// Alt+F2 in the quote's invoices: an ordinary invoice, paid by card, up to
// its open form; false when a screen on the way did not show.
bool new_invoice_form(TmuxSession& t) {
  t.send_keys({"M-F2"});
  if (!pane_shows(t, "In anagrafica cliente ho trovato")) return false;
  t.send_keys({"Enter"});
  if (!pane_shows(t, "Tipo Fattura")) return false;
  t.send_keys({"Right", "Enter"});
  if (!pane_shows(t, "MODALITA' PAGAMENTO")) return false;
  t.send_keys({"Enter"});
  return pane_shows(t, "EDITING FATTURA");
}

TEST(InvoiceArchive, OldInvoicesWithFlgPaSurviveAndAKilledFormLeavesNoInvoice) {
  WorkingFolder work;
  std::ofstream(work.path() + "/main.ini", std::ios::app | std::ios::binary)
      << einvoice_test::kMainIni;
  const std::string year = this_year();
  // Three invoices sent long ago, as an older installation stored them.
  const auto stored = [&](int numero, const char* importo) {
    return "cfat.dbf 'FRIF=" + std::to_string(numero) +
           ";RIF=10;TIPO=A;NUMERO=" + std::to_string(numero) + ";IMPORTO=" + importo +
           ";DEMISS=" + year + "-01-0" + std::to_string(numero + 1) + ";MPAG=MP01;FLG_PA=T' ";
  };
  ASSERT_EQ(add_records(work,
                        "csetup.dbf 'TXTOGGETTO=Cure odontoiatriche' "
                        "ccli.dbf 'CRIF=1;COGNOME=Bianchi;NOME=Anna;CF=BNCNNA80A41F205U;"
                        "INDIRIZZO=Via Verdi 3;CITTA=Milano;CAP=20100;SP=MI;CODUFFPA=0000000' "
                        "cint.dbf 'CRIF=1;RIF=10;COD_OPE=AB;COGNOME=ROSSI;NOME=MARIO;SCONTO=0' "
                        "cdat.dbf 'RIF=10;IDX=1;PREZZO=600.00;STATO=N;COD_TAR=A01' "
                        "cdat.dbf 'RIF=10;IDX=2;PREZZO=400.00;STATO=F;COD_TAR=A02' " +
                            stored(1, "70.00") + stored(2, "150.00") + stored(3, "100.00")),
            "");
  TmuxSession a(workstation(), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(a, kBar));

  // The list of all invoices shows the three and leaves them.
  a.send_keys({"M-z"});
  ASSERT_TRUE(pane_shows(a, "│ Pazienti Alt+P "));
  ASSERT_TRUE(choose_entry(a, "Tabella Fatture Pazienti"));
  ASSERT_TRUE(pane_shows(a, "FATTURE DI TUTTI I PAZIENTI"));
  for (const char* row :
       {"   1   │", "      70.00│", "   2   │", "     150.00│", "   3   │", "     100.00│"})
    EXPECT_TRUE(pane_shows(a, row)) << row;
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(a, "FATTURE DI TUTTI I PAZIENTI"));

  // The quote's invoices, then a new one: number 4.
  ASSERT_TRUE(registry_opened(a));
  ASSERT_TRUE(invoices_opened(a));
  ASSERT_TRUE(new_invoice_form(a));
  EXPECT_TRUE(pane_shows(a, "   4/" + year));
  a.send_keys({"F10"});
  ASSERT_TRUE(
      alerts_answered(a, {"Movimento trasferito in primanota.", "Creato il file xml"}, "AF2=Ins"));
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(a, "OPZIONI"));
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(a, "PREVENTIVI PAZIENTE"));
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(a, "ANAGRAFICA PAZIENTI"));

  // Another workstation opens invoice 5 and is killed with its form open.
  {
    TmuxSession b(workstation(), 25, 80, work.path());
    ASSERT_TRUE(registry_opened(b));
    ASSERT_TRUE(invoices_opened(b));
    ASSERT_TRUE(new_invoice_form(b));
    ASSERT_TRUE(pane_shows(b, "   5/" + year));
    ASSERT_EQ(::kill(b.pid(), SIGKILL), 0);
    ASSERT_TRUE(b.wait_exit().has_value());
  }

  // Its invoice is gone when the quote's invoices open again, and the next
  // one takes its number.
  ASSERT_TRUE(invoices_opened(a));
  ASSERT_TRUE(new_invoice_form(a));
  EXPECT_TRUE(pane_shows(a, "   5/" + year));
  a.send_keys({"F10"});
  ASSERT_TRUE(
      alerts_answered(a, {"Movimento trasferito in primanota.", "Creato il file xml"}, "AF2=Ins"));
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(a, "OPZIONI"));
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(a, "PREVENTIVI PAZIENTE"));
  a.send_keys({"Escape"});
  EXPECT_EQ(registry_left_and_ended(a), "");

  // FRIF, number and FLG_PA of every invoice left, in record order.
  EXPECT_EQ(dbf_rows(work.path() + "/cfat.dbf", "['FRIF', 'NUMERO', 'IMPORTO', 'FLG_PA']"),
            "1|1|70.0|True\n2|2|150.0|True\n3|3|100.0|True\n4|4|0.0|None\n6|5|0.0|None\n");
}

// The number as the form shows it, with the year: "   3/2026".
std::string shown_number(long n, const std::string& year) {
  std::string s = std::to_string(n);
  return std::string(4 - s.size(), ' ') + s + "/" + year;
}

// F10 on a form whose checks pass: saved, its movement and its XML file
// told, back on the quote's invoices.
::testing::AssertionResult saved(TmuxSession& t) {
  t.send_keys({"F10"});
  return alerts_answered(t, {"Movimento trasferito in primanota.", "Creato il file xml"},
                         "AF2=Ins");
}

// Workstations killed with a new invoice's form open, at every stage of
// it, each time on a number given back below the last one: before the
// save is confirmed nothing of theirs stays and the number they were given
// comes back, whatever was typed over it; once it is confirmed their
// invoice stands with its number and amount. The year's numbers end
// gapless and unique, and no invoice is left marked as being made.
TEST(InvoiceArchive, AKilledFormKeepsItsInvoiceOnlyOnceItsSaveWasConfirmed) {
  WorkingFolder work;
  std::ofstream(work.path() + "/main.ini", std::ios::app | std::ios::binary)
      << einvoice_test::kMainIni;
  const std::string year = this_year();
  ASSERT_EQ(add_records(work,
                        "csetup.dbf 'TXTOGGETTO=Cure odontoiatriche' "
                        "ccli.dbf 'CRIF=1;COGNOME=Bianchi;NOME=Anna;CF=BNCNNA80A41F205U;"
                        "INDIRIZZO=Via Verdi 3;CITTA=Milano;CAP=20100;SP=MI;CODUFFPA=0000000' "
                        "cint.dbf 'CRIF=1;RIF=10;COD_OPE=AB;COGNOME=ROSSI;NOME=MARIO;SCONTO=0' "
                        "cdat.dbf 'RIF=10;IDX=1;PREZZO=600.00;STATO=N;COD_TAR=A01' "
                        "cdat.dbf 'RIF=10;IDX=2;PREZZO=400.00;STATO=F;COD_TAR=A02' "
                        "cint.dbf 'CRIF=1;RIF=11;COD_OPE=AB;COGNOME=ROSSI;NOME=MARIO;SCONTO=0' "
                        "cdat.dbf 'RIF=11;IDX=1;PREZZO=600.00;STATO=N;COD_TAR=A01' "
                        "cdat.dbf 'RIF=11;IDX=2;PREZZO=400.00;STATO=F;COD_TAR=A02' "
                        "cfat.dbf 'FRIF=1;RIF=9;TIPO=A;NUMERO=1;IMPORTO=70.00;DEMISS=" +
                            year +
                            "-01-02;MPAG=MP01' "
                            "cfat.dbf 'FRIF=2;RIF=9;TIPO=A;NUMERO=2;IMPORTO=150.00;DEMISS=" +
                            year + "-01-03;MPAG=MP01' "),
            "");
  TmuxSession a(workstation(), 25, 80, work.path());
  ASSERT_TRUE(registry_opened(a));
  ASSERT_TRUE(invoices_opened(a));

  // Where the killed form stands: (d) a number typed over the one given,
  // (a) its type confirmed, (b) its amount and withholding typed, (c) its
  // save confirmed.
  enum Stage { kTypedOver, kTypeConfirmed, kAmountTyped, kSaveConfirmed };
  constexpr int kRounds = 4;
  long next = 3;
  long open_cents = 100000;  // what B's quote leaves to invoice
  for (int round = 0; round < kRounds; ++round) {
    const Stage stage = static_cast<Stage>(round % 4);
    SCOPED_TRACE("round " + std::to_string(round));
    TmuxSession b(workstation(), 25, 80, work.path());
    ASSERT_TRUE(registry_opened(b));
    ASSERT_TRUE(invoices_opened(b, true));
    ASSERT_TRUE(new_invoice_form(b));
    ASSERT_TRUE(pane_shows(b, shown_number(next, year)));
    // A later invoice is saved meanwhile, so the number B leaves with Esc
    // comes back below the last one.
    ASSERT_TRUE(new_invoice_form(a));
    ASSERT_TRUE(pane_shows(a, shown_number(next + 1, year)));
    ASSERT_TRUE(saved(a));
    b.send_keys({"Escape"});
    ASSERT_TRUE(alerts_answered(b, {"OPERAZIONE INTERROTTA. FATTURA NON INSERITA"}, "AF2=Ins"));
    ASSERT_TRUE(new_invoice_form(b));
    ASSERT_TRUE(pane_shows(b, shown_number(next, year)));
    switch (stage) {
      case kTypedOver:
        b.send_text(std::to_string(next + 5));
        b.send_keys({"Enter"});
        ASSERT_TRUE(pane_shows(b, shown_number(next + 5, year)));
        break;
      case kTypeConfirmed:
        b.send_keys({"Enter", "Enter"});
        b.send_text("S");
        b.send_keys({"Enter"});
        // The settlement takes what the quote leaves.
        ASSERT_TRUE(pane_shows(b, " " + std::to_string(open_cents / 100) + ".00"));
        break;
      case kAmountTyped:
      case kSaveConfirmed:
        b.send_keys({"Enter", "Enter"});
        b.send_text("A");
        b.send_keys({"Enter"});
        b.send_text("50");
        b.send_keys({"Enter"});
        b.send_text("20");
        b.send_keys({"Enter"});
        ASSERT_TRUE(pane_shows(b, "     50.00"));
        ASSERT_TRUE(pane_shows(b, "     20.00"));
        if (stage == kSaveConfirmed) {
          b.send_keys({"F10"});
          ASSERT_TRUE(pane_shows(b, "Movimento trasferito in primanota."));
        }
        break;
    }
    ASSERT_EQ(::kill(b.pid(), SIGKILL), 0);
    ASSERT_TRUE(b.wait_exit().has_value());

    // The next form takes the number B was given, unless B's invoice stands.
    if (stage == kSaveConfirmed) {
      open_cents -= 5000;
      next += 2;
    }
    ASSERT_TRUE(new_invoice_form(a));
    ASSERT_TRUE(pane_shows(a, shown_number(next, year)));
    ASSERT_TRUE(saved(a));
    next += stage == kSaveConfirmed ? 1 : 2;
  }
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(a, "OPZIONI"));
  a.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(a, "PREVENTIVI PAZIENTE"));
  a.send_keys({"Escape"});
  EXPECT_EQ(registry_left_and_ended(a), "");

  // By number: 1 to the last, each once; amounts only of what was saved.
  const std::string rows = run_command(
      std::string(PLANZOTI_PYTHON3) +
      " -c \"import dbfread,sys\nr = sorted((int(x['NUMERO']), float(x['IMPORTO'])) for x in "
      "dbfread.DBF(sys.argv[1]))\nprint([n for n, _ in r] == list(range(1, len(r) + 1)), "
      "len(r), sorted(set(i for _, i in r)))\" '" +
      work.path() + "/cfat.dbf'");
  EXPECT_EQ(rows, "True " + std::to_string(next - 1) + " [0.0, 50.0, 70.0, 150.0]\n");
  // No mark names an invoice any longer.
  const std::string marks = dbf_rows(work.path() + "/lck.dbf", "['DBF', 'N']");
  std::istringstream lines(marks);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("CFAT+")) {
      EXPECT_EQ(line.substr(line.find('|')), "|0") << marks;
    }
  }
}

}  // namespace
}  // namespace planzoti_test
