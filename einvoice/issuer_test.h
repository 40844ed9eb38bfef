// The settings of a practice whose issuer data the invoice XML accepts, and
// the small helpers the invoice XML tests share.
#pragma once

#include <string>

#include "platform/core/value.h"
#include "platform/os/files.h"
#include "settings/ini.h"
#include "settings/mainini.h"

namespace einvoice_test {

// A numeric field's value, `w` long with `d` after the point.
inline platform::core::Value n(double v, int w, int d = 0) {
  return platform::core::Number{v, w, d};
}
// A text field's value.
inline platform::core::Value t(const char* s) {
  return platform::core::Value(std::string(s));
}

// Writes `text` as main.ini in the working folder and puts it in force.
inline void load_settings(const std::string& text) {
  (void)platform::os::write_file("main.ini", text);
  AINI() = INILOAD("main.ini");
}

inline constexpr char kMainIni[] =
    "[xml]\r\n"
    "versioneFPR=FPR12\r\n"
    "versioneFPA=FPA12\r\n"
    "xmlns-ds=http://www.w3.org/2000/09/xmldsig#\r\n"
    "xmlns-p=http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\r\n"
    "xmlns-xsi=http://www.w3.org/2001/XMLSchema-instance\r\n"
    "xml-stylesheet=?xml-stylesheet type=\"text/xsl\" href=\"fatturapa_v1.2.xsl\"?\r\n"
    "[FatturaElettronica]\r\n"
    "mynazione=IT\r\n"
    "mycf=RSSMRA70A01F205V\r\n"
    "mypiva=01234567897\r\n"
    "mynome=Mario\r\n"
    "mycognome=Rossi\r\n"
    "mytitolo=Dott.\r\n"
    "myinf=Via Roma 1\r\n"
    "mycap=20100\r\n"
    "mycmn=Milano\r\n"
    "mysp=MI\r\n"
    "mycellulare=0212345678\r\n"
    "myemail=studio@example.it\r\n"
    "myregimefiscale=RF01\r\n"
    "mytiporitenuta=RT01\r\n"
    "mytipodocumento=TD01\r\n"
    "mycausalepagamento=A\r\n"
    "mytipopagamento=TP02\r\n"
    "mybanca=Banca di Prova\r\n"
    "myiban=IT60X0542811101000000123456\r\n"
    "myccitestatoa=Mario Rossi\r\n"
    "mychkxml=https://portale.example/controlla\r\n"
    "myviewxml=https://portale.example/visualizza\r\n"
    "mychksendxml=https://portale.example/login\r\n";

}  // namespace einvoice_test
