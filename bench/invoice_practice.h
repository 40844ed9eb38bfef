// The practice the invoice benchmarks start from, in the current folder:
// every table, the issuer's settings, patient 1 and the quote 10 it has.
#pragma once

#include <string>

#include "bench/practice.h"
#include "platform/console/headless.h"
#include "platform/os/files.h"
#include "settings/ini.h"
#include "settings/mainini.h"

namespace bench {

// The issuer's settings in main.ini, read; every other key is taken at its
// default, created without asking, when the tables open.
inline void invoice_settings(platform::console::HeadlessBackend& backend) {
  check(platform::os::write_file(
            "main.ini",
            "[xml]\r\nversioneFPR=FPR12\r\n[FatturaElettronica]\r\nmynazione=IT\r\n"
            "mycf=RSSMRA70A01F205V\r\nmypiva=01234567897\r\nmynome=Mario\r\n"
            "mycognome=Rossi\r\nmytitolo=Dott.\r\nmyinf=Via Roma 1\r\n"
            "mycap=20100\r\nmycmn=Milano\r\nmysp=MI\r\nmycellulare=0212345678\r\n"
            "myemail=studio@example.it\r\nmyregimefiscale=RF01\r\n"
            "mytiporitenuta=RT01\r\nmytipodocumento=TD01\r\n"
            "mycausalepagamento=A\r\nmytipopagamento=TP02\r\n"
            "mybanca=Banca di Prova\r\nmyiban=IT60X0542811101000000123456\r\n"
            "myccitestatoa=Mario Rossi\r\n")
            .ok(),
        "write main.ini");
  AINI() = INILOAD("main.ini");
  backend.script().type_ahead(std::string(200, '\r'));
}

struct InvoicePractice : HeadlessRun {
  InvoicePractice() : HeadlessRun(invoice_settings) {
    append("CCLI", {{"CRIF", num(1, 6)},
                    {"COGNOME", std::string("Bianchi")},
                    {"NOME", std::string("Anna")},
                    {"CF", std::string("BNCNNA80A41F205U")},
                    {"INDIRIZZO", std::string("Via Verdi 3")},
                    {"CITTA", std::string("Milano")},
                    {"CAP", std::string("20100")}});
    append("CINT", {{"RIF", num(10, 6)}, {"CRIF", num(1, 6)}});
  }
};

// Appends invoice `frif` of quote 10, number `number` of `series`, issued
// on `when`, with the fields the XML writer reads; committed by the caller.
inline void append_invoice(platform::dbf::WorkArea& cfat, long frif, long number,
                           const std::string& series, const platform::core::Date& when) {
  check(cfat.append_blank(), "append");
  put(cfat, "FRIF", num(static_cast<double>(frif), 6));
  put(cfat, "RIF", num(10, 6));
  put(cfat, "TIPO", std::string("A"));
  put(cfat, "NUMERO", num(static_cast<double>(number), 4));
  put(cfat, "VERSIONEPA", series);
  put(cfat, "IMPORTO", num(100, 11, 2));
  put(cfat, "DEMISS", when);
  put(cfat, "MPAG", std::string("MP01"));
  put(cfat, "OGGETTO", platform::core::Memo{"Prestazioni odontoiatriche"});
}

}  // namespace bench
