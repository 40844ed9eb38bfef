/*
 * Builds the list of table definitions the table layer opens, and names each workstation's private
 * work tables. A helper fills the fixed fields of a catalogue table, and another fills those of a
 * work table. MYTMPFILENAME turns the workstation identity into a file name that both work-table
 * helpers and callers share. The vector's order is the opening order, so callers and tests pick a
 * table by its position.
 */
#include "datamodel/tabledefs.h"

#include <algorithm>
#include "platform/core/callstack.h"

namespace {

// True only when every character is an ASCII letter or digit, so a byte above 127 such as "\xe0"
// fails. An empty string passes, because all_of holds on no characters.
bool letters_and_digits(std::string_view s) {
  return std::ranges::all_of(s, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// A catalogue table keeps the defaults: data folder, shared mode, and no work-table type or
// template.
DataTableDef data(std::string alias, std::string file, std::vector<IndexDef> indexes,
                  bool cash_book = false) {
  DataTableDef def;
  def.alias = std::move(alias);
  def.file = std::move(file);
  def.indexes = std::move(indexes);
  def.cash_book = cash_book;
  return def;
}

// The table file and its single index bag share one generated name, so the index is named like its
// table. Example: type 2 with "R001" gives file and bag "_R001S", opened exclusively in the
// working folder from the STAT template.
DataTableDef work_table(int type, std::string alias, std::string key, std::string_view identity) {
  // Copied rather than moved into the initializer, because both .file and the index bag need it.
  std::string name = MYTMPFILENAME(type, identity);
  return {.alias = std::move(alias),
          .file = name,
          .folder = TableFolder::kWorking,
          .mode = OpenMode::kExclusive,
          .indexes = {{name, std::move(key)}},
          .cash_book = true,
          .work_table = type,
          .template_file = type == 1 ? "DUMMY" : "STAT"};
}

}  // namespace

std::string MYTMPFILENAME(int type, std::string_view identity) {
  ROUTINE("MYTMPFILENAME");
  std::string name = "_";
  // The empty test is needed on its own, since letters_and_digits("") is true. Example: "../x"
  // fails the check and gives "_L".
  name += identity.empty() || !letters_and_digits(identity) ? std::string_view("L") : identity;
  // Any type other than 1 or 2 adds no letter: type 3 with "R001" gives "_R001".
  if (type == 1) name += 'D';
  if (type == 2) name += 'S';
  return name;
}

std::vector<DataTableDef> table_definitions(std::string_view identity) {
  // Marks the tables opened only when the cash book file exists.
  constexpr bool kCash = true;
  // Each index's order number is its position plus 1: SCAD2 is order 2 of SCAD.
  std::vector<DataTableDef> defs = {
      data("PWD", "pwd", {{"pwd1", "upper(pwd->utente)"}}),
      data("PRC", "prc", {{"prc1", "upper(prc->prcname)"}}),
      data("CCLI", "ccli",
           {{"CCLI1", "upper(left(ccli->cognome,10))"},
            {"CCLI2", "upper(left(ccli->nome,10))"},
            {"CCLI3", "ccli->crif"}}),
      data("SCAD", "scad",
           {{"SCAD1", "str(scad->crif,6)+dtos(scad->data)"}, {"SCAD2", "dtos(scad->data)"}}),
      data("CINT", "cint",
           {{"CINT1", "cint->rif"}, {"CINT2", "str(cint->crif,6)+dtos(cint->dpreve)"}}),
      data("INFO", "info", {{"INFO1", "str(info->crif,6)+dtos(info->data)"}}),
      data("LABO", "labo", {{"LABO1", "str(labo->crif,6)+dtos(labo->data)"}}),
      data("CDAT", "cdat",
           {{"CDAT1", "str(cdat->rif,6)+str(cdat->idx,3)"},
            {"CDAT2", "cdat->cod_ope+str(cdat->rif,6)"},
            {"CDAT3", "cdat->cod_tar"}}),
      data("CTAR", "ctar", {{"CTAR1", "ctar->cod"}, {"CTAR2", "upper(ctar->descr)"}}),
      data("CTAC", "ctac",
           {{"CTAC1", "ctac->cod_ctar"}, {"CTAC2", "str(ctac->arif,6)+ctac->cod_ctar"}}),
      data("CONV", "conv", {{"CONV1", "str(conv->arif,6)"}}),
      data("COPE", "cope", {{"COPE1", "cope->cod"}}),
      data("CFAT", "cfat",
           {{"CFAT1", "cfat->frif"},
            {"CFAT2", "cfat->rif"},
            {"CFAT3", "left(cfat->versionepa,3)+dtos(cfat->demiss)+str(cfat->numero,4)"},
            // Whether a number is taken in its series and year: one seek.
            {"CFAT4",
             "left(cfat->versionepa,3)+left(dtos(cfat->demiss),4)+str(cfat->numero,4)"}}),
      data("LETT", "lett", {{"LETT1", "lett->rif"}}),
      data("TEXT", "text", {}),
      data("CSETUP", "csetup", {}),
      data("LCK", "lck", {{"LCK1", "upper(lck->dbf)"}}),
      data("MOVI", "movi",
           {{"MOVI1", "dtos(movi->data)+str(movi->crif,6)"},
            {"MOVI2", "str(movi->crif,6)+dtos(movi->data)"},
            {"MOVI3", "right(movi->protocollo,2)+left(movi->protocollo,4)"},
            {"MOVI4", "upper(movi->descrizion)"},
            {"MOVI5", "movi->data_pag"},
            {"MOVI6", "movi->data_est"}},
           kCash),
      data("COSTI", "costi",
           {{"COSTI1", "costi->data"}, {"COSTI2", "costi->data_ins"}, {"COSTI3", "costi->rif"}},
           kCash),
      data("IRPEF", "irpef",
           {{"IRPEF1", "irpef->anno"}, {"IRPEF2", "str(irpef->anno,4)+str(irpef->da,12,2)"}},
           kCash),
      data("TIPI", "tipi", {{"TIPI1", "tipi->trif"}}, kCash),
      data("CATE", "cate", {{"CATE1", "cate->crif"}, {"CATE2", "cate->trif"}}, kCash),
      data("AMMO", "ammo", {{"AMMO1", "ammo->arif"}, {"AMMO2", "ammo->data"}}, kCash),
      data("AMMC", "ammc",
           {{"AMMC1", "str(ammc->arif,6)+str(ammc->anno,4)"}, {"AMMC2", "ammc->anno"}}, kCash),
      work_table(1, "DUMMY", "dummy->data_pag", identity),
      work_table(2, "STAT", "str(stat->anno,4)+str(stat->quarto,1)+str(stat->mese,2)", identity),
  };
  // PA follows the data folder like every table: a sandbox never writes
  // into the live send register.
  defs.push_back(data("PA", "pa",
                      {{"PA1", "str(pa->frif,6)+str(pa->nproginvio)"}, {"PA2", "pa->nproginvio"}}));
  // PA is pushed after the list, so it is the 27th and last definition.
  return defs;
}
