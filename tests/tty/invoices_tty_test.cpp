// Invoices of a data folder that an older installation wrote, in real
// terminals: its invoices carry FLG_PA set, and neither the invoice lists
// nor a new invoice take them for forms still open; a workstation killed
// with its invoice form open leaves no invoice behind, and its number goes
// to the next one.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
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
// quote; false when a screen on the way did not show.
bool invoices_opened(TmuxSession& t) {
  t.send_keys({"M-F10"});
  if (!pane_shows(t, "PREVENTIVI PAZIENTE")) return false;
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

}  // namespace
}  // namespace planzoti_test
