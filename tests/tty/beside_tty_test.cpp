// Two workstations on one folder in real terminals: the maintenance of one
// never leaves the other's work, or its own, half-done, and what one saves
// holds on the other from its next invoice.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "einvoice/issuer_test.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

// A practice with one patient whose quote has two items and an ordinary
// invoice, and the issuer's data the XML files need.
std::string practice(const WorkingFolder& work) {
  std::ofstream(work.path() + "/main.ini", std::ios::app | std::ios::binary)
      << einvoice_test::kMainIni;
  return add_records(work,
                     "csetup.dbf 'TXTOGGETTO=Cure odontoiatriche;BOLLO=2.00' "
                     "ccli.dbf 'CRIF=1;COGNOME=Bianchi;NOME=Anna;CF=BNCNNA80A41F205U;"
                     "INDIRIZZO=Via Verdi 3;CITTA=Milano;CAP=20100;SP=MI;CODUFFPA=0000000' "
                     "cint.dbf 'CRIF=1;RIF=10;COD_OPE=AB;COGNOME=ROSSI;NOME=MARIO;SCONTO=0' "
                     "cdat.dbf 'RIF=10;IDX=1;PREZZO=600.00;STATO=N;COD_TAR=A01' "
                     "cdat.dbf 'RIF=10;IDX=2;PREZZO=400.00;STATO=F;COD_TAR=A02' "
                     "cfat.dbf 'FRIF=1;RIF=10;TIPO=A;NUMERO=1;IMPORTO=70.00;DEMISS=" +
                         this_year() + "-01-02;MPAG=MP01'");
}

// From the main menu to the first quote's invoices; false when a screen on
// the way did not show.
bool invoices_opened(TmuxSession& t) {
  if (!registry_opened(t)) return false;
  t.send_keys({"M-F10"});
  if (!pane_shows(t, "PREVENTIVI PAZIENTE")) return false;
  t.send_keys({"M-F10"});
  if (!pane_shows(t, "OPZIONI")) return false;
  t.send_keys({"3"});
  return pane_shows(t, "F11=FattElettr/XML");
}

// A new electronic invoice paid in cash, up to its open form.
::testing::AssertionResult electronic_invoice_form(TmuxSession& t) {
  t.send_keys({"M-F2"});
  if (auto r = pane_shows(t, "In anagrafica cliente ho trovato"); !r) return r;
  t.send_keys({"Enter"});
  if (auto r = pane_shows(t, "Tipo Fattura"); !r) return r;
  t.send_keys({"Right", "Right", "Enter"});
  if (auto r = pane_shows(t, "MODALITA' PAGAMENTO"); !r) return r;
  t.send_keys({"Enter"});
  return pane_shows(t, "EDITING FATTURA");
}

// Saves the open form of an electronic invoice, answers what follows (the
// file is not shown) and leaves the send register, back to the invoices.
::testing::AssertionResult electronic_invoice_saved(TmuxSession& t) {
  t.send_keys({"F10"});
  for (const char* box : {"Movimento trasferito in primanota.", "Visualizzare il file generato"}) {
    if (auto r = pane_shows(t, box); !r) return r;
    t.send_keys({"Enter"});  // for the question, "No"
  }
  if (auto r = pane_shows(t, "ANAGRAFICA INVII"); !r) return r;
  t.send_keys({"Escape"});
  return pane_shows(t, "AF2=Ins");
}

// Back from the invoices to the main menu.
::testing::AssertionResult back_at_the_menu(TmuxSession& t) {
  for (const char* screen : {"OPZIONI", "PREVENTIVI PAZIENTE", "ANAGRAFICA PAZIENTI"}) {
    t.send_keys({"Escape"});
    if (auto r = pane_shows(t, screen); !r) return r;
  }
  t.send_keys({"F10"});
  return pane_shows(t, kBar);
}

fs::file_time_type written_at(const WorkingFolder& work, const std::string& lower_name) {
  return fs::last_write_time(work.path() + "/" + file_named(work.path(), lower_name));
}

TEST(Beside, ARebuildWhileAnotherWorkstationRunsChangesNothingAndTheSendRegisterStaysOpen) {
  WorkingFolder work;
  ASSERT_EQ(practice(work), "");
  TmuxSession a(workstation(), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(a, kBar));
  TmuxSession b(workstation(), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(b, kBar));
  const auto patients = written_at(work, "ccli1.ntx");
  const auto sends = written_at(work, "pa1.ntx");

  // One message naming what to do, and nothing rebuilt.
  ASSERT_TRUE(choose_utility(b, "Ricostruzione indici"));
  ASSERT_TRUE(pane_shows(b, "Ricostruzione indici non eseguita"));
  const auto box = modal_box(b.capture());
  ASSERT_TRUE(box.has_value());
  EXPECT_TRUE(box->shows("uscire dal programma sulle altre postazioni")) << box->describe();
  ASSERT_TRUE(alerts_answered(b, {"Ricostruzione indici non eseguita"}, kBar));
  EXPECT_EQ(written_at(work, "ccli1.ntx"), patients);
  EXPECT_EQ(written_at(work, "pa1.ntx"), sends);

  // B's send register is open: its next electronic invoice has its row and
  // its file.
  ASSERT_TRUE(invoices_opened(b));
  ASSERT_TRUE(electronic_invoice_form(b));
  ASSERT_TRUE(electronic_invoice_saved(b));
  ASSERT_TRUE(back_at_the_menu(b));
  const std::string row = dbf_rows(work.path() + "/" + file_named(work.path(), "pa.dbf"),
                                   "['FRIF', 'NPROGINVIO', 'NOMEFILEPA']");
  EXPECT_EQ(row, "2|1|ITRSSMRA70A01F205V_00001.xml\n");
  EXPECT_TRUE(fs::exists(work.path() + "/xml/ITRSSMRA70A01F205V_00001.xml"));

  // Alone, B rebuilds.
  EXPECT_EQ(end_with_alt_x(a), 0);
  ASSERT_TRUE(choose_utility(b, "Ricostruzione indici"));
  EXPECT_TRUE(b.wait_until(
      [&] {
        return written_at(work, "ccli1.ntx") != patients && written_at(work, "pa1.ntx") != sends;
      },
      30s));
  EXPECT_EQ(end_with_alt_x(b), 0);
}

// The line of the pane that holds `label`, empty when none does.
std::string pane_line(TmuxSession& t, const std::string& label) {
  const std::string text = pane_text(t);
  const auto at = text.find(label);
  if (at == std::string::npos) return {};
  const auto from = text.rfind('\n', at);
  return text.substr(from == std::string::npos ? 0 : from + 1,
                     text.find('\n', at) - (from == std::string::npos ? 0 : from + 1));
}

TEST(Beside, SettingsSavedOnOneWorkstationHoldForTheOthersNextInvoice) {
  WorkingFolder work;
  ASSERT_EQ(practice(work), "");
  TmuxSession a(workstation(), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(a, kBar));
  TmuxSession b(workstation(), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(b, kBar));

  // B: the stamp duty from 2.00 to 3.00, and the invoice subject.
  ASSERT_TRUE(choose_utility(b, "Personalizzazione"));
  ASSERT_TRUE(pane_shows(b, "SELEZIONA"));
  b.send_keys({"G"});
  ASSERT_TRUE(pane_shows(b, "BOLLO:     2.00"));
  b.send_text("3");
  b.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(b, "BOLLO:"));
  b.send_keys({"I"});
  ASSERT_TRUE(pane_shows(b, "TESTO OGGETTO FATTURE"));
  ASSERT_TRUE(pane_shows(b, "Cure odontoiatriche"));
  b.send_keys({"M-F3"});  // the line goes
  ASSERT_TRUE(pane_gone(b, "Cure odontoiatriche"));
  b.send_text("Igiene dentale");
  ASSERT_TRUE(pane_shows(b, "Igiene dentale"));
  b.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(b, "TESTO OGGETTO FATTURE"));
  b.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(b, "SELEZIONA"));

  // A, which read the settings at its start, issues its next invoice with
  // them: in the form and in its file.
  ASSERT_TRUE(invoices_opened(a));
  ASSERT_TRUE(electronic_invoice_form(a));
  // Number, date, type (A proposes the amount), amount, R.A., IVA: the
  // stamp duty proposed on an exempt invoice is the setting saved on B.
  for (int i = 0; i < 6; ++i) a.send_keys({"Enter"});
  EXPECT_TRUE(
      a.wait_until([&] { return pane_line(a, "BOLLO:").find("3.00") != std::string::npos; }, 30s))
      << pane_text(a);
  ASSERT_TRUE(electronic_invoice_saved(a));
  ASSERT_TRUE(back_at_the_menu(a));
  const std::string xml = file_bytes(work.path() + "/xml/ITRSSMRA70A01F205V_00001.xml");
  EXPECT_NE(xml.find("<ImportoBollo>3.00</ImportoBollo>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Descrizione>IGIENE DENTALE</Descrizione>"), std::string::npos) << xml;
  EXPECT_EQ(
      dbf_rows(work.path() + "/" + file_named(work.path(), "cfat.dbf"), "['OGGETTO', 'BOLLO']"),
      "None|None\nIgiene dentale|3.0\n");
  EXPECT_EQ(end_with_alt_x(a), 0);
  EXPECT_EQ(end_with_alt_x(b), 0);
}

}  // namespace
}  // namespace planzoti_test
