// The practice the invoice benchmarks start from, in the current folder:
// every table, the issuer's settings, patient 1 and the quote 10 it has.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/console/headless.h"
#include "platform/os/files.h"
#include "settings/ini.h"
#include "settings/mainini.h"

namespace bench {

inline void put(platform::dbf::WorkArea& a, const char* field, const platform::core::Value& v) {
  if (!a.put(field, v).ok()) {
    std::fprintf(stderr, "cannot write %s\n", field);
    std::exit(1);
  }
}

inline bool make_invoice_practice(platform::console::HeadlessBackend& backend) {
  using platform::core::Number;
  using platform::core::Value;
  for (const std::string& name : DBFLIST()) {
    std::string file = name;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!db::workspace().create_table(file, engine_structure(DBFMAKE(name))).ok()) return false;
  }
  if (!platform::os::write_file(
           "main.ini",
           "[xml]\r\nversioneFPR=FPR12\r\n[FatturaElettronica]\r\nmynazione=IT\r\n"
           "mycf=RSSMRA70A01F205V\r\nmypiva=01234567897\r\nmynome=Mario\r\n"
           "mycognome=Rossi\r\nmytitolo=Dott.\r\nmyinf=Via Roma 1\r\n"
           "mycap=20100\r\nmycmn=Milano\r\nmysp=MI\r\nmycellulare=0212345678\r\n"
           "myemail=studio@example.it\r\nmyregimefiscale=RF01\r\n"
           "mytiporitenuta=RT01\r\nmytipodocumento=TD01\r\n"
           "mycausalepagamento=A\r\nmytipopagamento=TP02\r\n")
           .ok())
    return false;
  AINI() = INILOAD("main.ini");
  // Every other key at its default, created without asking.
  backend.script().type_ahead(std::string(200, '\r'));
  if (!SETUP(false, false)) return false;

  platform::dbf::WorkArea& ccli = *db::workspace().find("CCLI");
  platform::dbf::WorkArea& cint = *db::workspace().find("CINT");
  (void)ccli.append_blank();
  put(ccli, "CRIF", Number{1, 6, 0});
  put(ccli, "COGNOME", Value(std::string("Bianchi")));
  put(ccli, "NOME", Value(std::string("Anna")));
  put(ccli, "INDIRIZZO", Value(std::string("Via Verdi 3")));
  put(ccli, "CITTA", Value(std::string("Milano")));
  put(ccli, "CAP", Value(std::string("20100")));
  (void)cint.append_blank();
  put(cint, "RIF", Number{10, 6, 0});
  put(cint, "CRIF", Number{1, 6, 0});
  return true;
}

}  // namespace bench
