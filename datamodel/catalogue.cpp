/*
 * Keeps every table structure as constant Field arrays, pairs each with its stored file name in
 * kCatalogue, and serves them through four functions: DBFLIST lists the names in catalogue order,
 * DBFMAKE finds a table by normalised name and copies its fields into a TableStructure,
 * MARCATEMPORALE gives the fixed model stamp, and has_memo checks a structure for memo fields. The
 * only state is these constant arrays, so the functions can be called in any order, including
 * during start-up. A lookup that finds nothing gives an empty structure and raises a notice,
 * through the caller's callback when one is given and through FLASH otherwise.
 */
#include "datamodel/catalogue.h"

#include "platform/core/cp437.h"

#include <algorithm>
#include <span>

#include "lib/win/win.h"
#include "platform/core/callstack.h"

namespace {

// Constant form of FieldSpec, so the catalogue needs no start-up construction.
struct Field {
  // Held as a view of a string literal, so it has static storage; DBFMAKE copies it into the
  // std::string of FieldSpec, which expects upper case and at most 10 characters.
  std::string_view name;
  // One of the FieldSpec type letters C, N, D, L or M; DBFMAKE copies it unchanged.
  char type;
  // Width of the field in the record, in bytes. For an 'N' field the width includes the decimal
  // point and the decimals, so {"PREZZO", 'N', 11, 2} leaves room for at most 8 integer digits.
  int length;
  // Digits after the point; every array here keeps it at 0 for all types except 'N'.
  int decimals;
};

// Patients.
constexpr Field kCcli[] = {
    {"CRIF", 'N', 6, 0},       {"ARIF", 'N', 6, 0},       {"TITOLO", 'C', 15, 0},
    {"COGNOME", 'C', 25, 0},   {"NOME", 'C', 25, 0},      {"TELEFONO", 'C', 45, 0},
    {"CF", 'C', 16, 0},        {"PIVA", 'C', 11, 0},      {"DNASCITA", 'D', 8, 0},
    {"LNASCITA", 'C', 30, 0},  {"DRICHIAMO", 'D', 8, 0},  {"PRICHIAMO", 'N', 2, 0},
    {"CNRICHIAMO", 'N', 2, 0}, {"DPRICHIAMO", 'D', 8, 0}, {"INDIRIZZO", 'C', 30, 0},
    {"CITTA", 'C', 30, 0},     {"CAP", 'C', 5, 0},        {"SP", 'C', 2, 0},
    {"NAZI", 'C', 2, 0},       {"EMAIL", 'C', 50, 0},     {"DATA", 'D', 8, 0},
    {"PRIVACY", 'C', 2, 0},    {"CODUFFPA", 'C', 7, 0},   {"PEC", 'C', 60, 0},
    {"SPLITPAY", 'L', 1, 0},   {"MEMO", 'M', 10, 0},      {"CODEORI", 'C', 17, 0},
};

// Quotes, each also the clinical record of its patient.
constexpr Field kCint[] = {
    {"CRIF", 'N', 6, 0},        {"RIF", 'N', 6, 0},        {"COD_OPE", 'C', 2, 0},
    {"TITOLO", 'C', 16, 0},     {"COGNOME", 'C', 25, 0},   {"NOME", 'C', 25, 0},
    {"DPREVE", 'D', 8, 0},      {"DSTAMPA", 'D', 8, 0},    {"INDIRIZZO", 'C', 30, 0},
    {"CITTA", 'C', 30, 0},      {"CAP", 'C', 5, 0},        {"SP", 'C', 2, 0},
    {"NAZI", 'C', 2, 0},        {"CF", 'C', 16, 0},        {"CNTSOLLECI", 'N', 1, 0},
    {"DPRSOLLECI", 'D', 8, 0},  {"CNTRICHIAM", 'N', 1, 0}, {"DPRRICHIAM", 'D', 8, 0},
    {"PIANIFICAZ", 'M', 10, 0}, {"NOTA", 'C', 30, 0},      {"SCONTO", 'N', 5, 2},
    {"MEMO", 'M', 10, 0},       {"CODEORI", 'C', 17, 0},
};

// Treatment items of a quote, one per dental-chart slot.
constexpr Field kCdat[] = {
    {"RIF", 'N', 6, 0},       {"IDX", 'N', 3, 0},        {"COD_TAR", 'C', 3, 0},
    {"PREZZO", 'N', 11, 2},   {"LIRE", 'N', 8, 0},       {"TARIFFARIO", 'N', 11, 2},
    {"DESEGUITO", 'D', 8, 0}, {"STATO", 'C', 1, 0},      {"NUMERO", 'N', 2, 0},
    {"COD_OPE", 'C', 2, 0},   {"ANNOTAZIO", 'C', 50, 0}, {"FP", 'C', 1, 0},
    {"ALT_COD", 'C', 5, 0},   {"ALT_DESCR", 'C', 45, 0},
};

// Invoices, advances, settlements and credit notes.
constexpr Field kCfat[] = {
    {"FRIF", 'N', 6, 0},       {"RIF", 'N', 6, 0},        {"TIPO", 'C', 1, 0},
    {"NUMERO", 'N', 4, 0},     {"VERSIONEPA", 'C', 5, 0}, {"IMPORTO", 'N', 11, 2},
    {"LIRE", 'N', 8, 0},       {"SCONTO", 'N', 11, 2},    {"LIRE_SCONT", 'N', 8, 0},
    {"DEMISS", 'D', 8, 0},     {"MPAG", 'C', 4, 0},       {"OGGETTO", 'M', 10, 0},
    {"MEMO", 'M', 10, 0},      {"COPIE", 'N', 2, 0},      {"DATASTAMPA", 'D', 8, 0},
    {"RA", 'N', 5, 2},         {"IVA", 'N', 5, 2},        {"BOLLO", 'N', 7, 2},
    {"LIRE_BOLLO", 'N', 4, 0}, {"COD_OPE", 'C', 2, 0},    {"FLG_NO730", 'C', 1, 0},
    {"DATA_INI", 'D', 8, 0},   {"DATA_FIN", 'D', 8, 0},   {"FLG_PA", 'L', 1, 0},
    {"FILE_PA", 'C', 20, 0},   {"SPLITPAY", 'L', 1, 0},
};

// Sends of electronic invoices (working folder).
constexpr Field kPa[] = {
    {"FRIF", 'N', 6, 0},       {"NPROGINVIO", 'N', 5, 0},  {"VERSIONEPA", 'C', 5, 0},
    {"NUMERO", 'N', 5, 0},     {"DEMISS", 'D', 8, 0},      {"DATA_PAGA", 'D', 8, 0},
    {"DATA_INVIO", 'D', 8, 0}, {"ESITOINVIO", 'C', 60, 0}, {"NOMEFILEPA", 'C', 28, 0},
    {"IDSDI", 'C', 8, 0},      {"XMLNS_DS", 'C', 60, 0},   {"XMLNS_P", 'C', 80, 0},
    {"XMLNS_XSI", 'C', 60, 0}, {"STYLESHEET", 'C', 70, 0}, {"DATA_INS", 'D', 8, 0},
};

// Payment due dates of patients.
constexpr Field kScad[] = {
    {"CRIF", 'N', 6, 0}, {"DATA", 'D', 8, 0},  {"IMPORTO", 'N', 12, 2},
    {"LIRE", 'N', 9, 0}, {"NOTE", 'C', 60, 0}, {"DATA_INS", 'D', 8, 0},
};

// Anamnesis questionnaires.
constexpr Field kInfo[] = {
    {"CRIF", 'N', 6, 0},        {"DATA", 'D', 8, 0},        {"F_FIRMATO", 'C', 1, 0},
    {"NOTE", 'C', 78, 0},       {"F_SALUTE", 'C', 1, 0},    {"F_MALATTIE", 'C', 1, 0},
    {"D_MALATTIE", 'C', 78, 0}, {"F_CUREMEDI", 'C', 1, 0},  {"D_CUREMEDI", 'C', 78, 0},
    {"F_MEDICINE", 'C', 1, 0},  {"D_MEDICINE", 'C', 78, 0}, {"F_ANTICONC", 'C', 1, 0},
    {"F_GRAVIDAN", 'C', 1, 0},  {"F_FUMA", 'C', 1, 0},      {"F_BEVE", 'C', 1, 0},
    {"F_CUORE", 'C', 1, 0},     {"F_PRESSION", 'C', 1, 0},  {"F_ALLERGIE", 'C', 1, 0},
    {"D_ALLERGIE", 'C', 78, 0}, {"F_ANESTESI", 'C', 1, 0},  {"F_DIABETE", 'C', 1, 0},
    {"F_EPATITE", 'C', 1, 0},   {"F_ALT_FEGA", 'C', 1, 0},  {"F_RENALI", 'C', 1, 0},
    {"F_TIROIDE", 'C', 1, 0},   {"F_STOMACO", 'C', 1, 0},   {"F_TUBODIGE", 'C', 1, 0},
    {"F_POLMONI", 'C', 1, 0},   {"F_VENEREE", 'C', 1, 0},   {"F_NERVOSE", 'C', 1, 0},
    {"F_SANGUE", 'C', 1, 0},    {"F_ALTRE", 'C', 1, 0},     {"D_ALTRE", 'C', 78, 0},
};

// Dental-laboratory work forms.
constexpr Field kLabo[] = {
    {"CRIF", 'N', 6, 0},   {"DATA", 'D', 8, 0},        {"NUMERO", 'N', 4, 0},
    {"NOTE", 'C', 254, 0}, {"ADR1_LABOR", 'C', 35, 0}, {"ADR2_LABOR", 'C', 35, 0},
    {"LEGA1", 'C', 60, 0}, {"LEGA2", 'C', 60, 0},
};

// Letters and documents of a quote.
constexpr Field kLett[] = {
    {"RIF", 'N', 6, 0},      {"TIPO", 'C', 1, 0}, {"DATA", 'D', 8, 0},
    {"OGGETTO", 'C', 30, 0}, {"CA", 'C', 30, 0},  {"TESTO", 'M', 10, 0},
};

// Standard texts with placeholders.
constexpr Field kText[] = {
    {"TIPO", 'C', 1, 0},
    {"OGGETTO", 'C', 30, 0},
    {"TESTO", 'M', 10, 0},
    {"DATA_INS", 'D', 8, 0},
};

// Tariffs.
constexpr Field kCtar[] = {
    {"COD", 'C', 3, 0},  {"DESCR", 'C', 45, 0}, {"PREZZO", 'N', 12, 2},    {"LIRE", 'N', 9, 0},
    {"DATA", 'D', 8, 0}, {"NOTE", 'C', 60, 0},  {"UPD_RICHIA", 'L', 1, 0},
};

// Conventions.
constexpr Field kConv[] = {
    {"ARIF", 'N', 6, 0},
    {"DESCR", 'C', 40, 0},
    {"SCONTO", 'N', 5, 2},
};

// Prices of tariffs under a convention.
constexpr Field kCtac[] = {
    {"COD_CTAR", 'C', 3, 0}, {"ALT_COD", 'C', 5, 0}, {"ALT_DESCR", 'C', 45, 0},
    {"PREZZO", 'N', 11, 2},  {"LIRE", 'N', 9, 0},    {"ARIF", 'N', 6, 0},
};

// Operators.
constexpr Field kCope[] = {
    {"COD", 'C', 2, 0},
    {"DESCR", 'C', 30, 0},
    {"NOTE", 'C', 75, 0},
};

// The single settings record.
constexpr Field kCsetup[] = {
    {"M1", 'C', 65, 0},         {"M2", 'C', 65, 0},         {"M3", 'C', 65, 0},
    {"M4", 'C', 65, 0},         {"M5", 'C', 65, 0},         {"M6", 'C', 65, 0},
    {"M7", 'C', 65, 0},         {"D1", 'C', 30, 0},         {"L1", 'C', 1, 0},
    {"PSLETT", 'M', 10, 0},     {"PSFATT", 'M', 10, 0},     {"PSSOLL", 'M', 10, 0},
    {"PSRICH", 'M', 10, 0},     {"PSPREV", 'M', 10, 0},     {"NCF", 'N', 1, 0},
    {"NCL", 'N', 1, 0},         {"NCS", 'N', 1, 0},         {"NCR", 'N', 1, 0},
    {"MAXLINE", 'N', 2, 0},     {"BOLLO", 'N', 7, 2},       {"LIRE_BOLLO", 'N', 4, 0},
    {"HDRSTP", 'C', 40, 0},     {"TXTSOLLECI", 'M', 10, 0}, {"TXTOGGETTO", 'M', 10, 0},
    {"TXTLETTERA", 'M', 10, 0}, {"TXTRICHIAM", 'M', 10, 0}, {"TXTESTRATT", 'M', 10, 0},
    {"MOVI_DBF", 'C', 60, 0},   {"MOVI_CRIF", 'N', 3, 0},   {"MOVI_FLGCB", 'C', 1, 0},
    {"MONITOR", 'L', 1, 0},     {"TEMPO", 'N', 3, 0},       {"ADR1_LABOR", 'C', 35, 0},
    {"ADR2_LABOR", 'C', 35, 0}, {"CC1", 'C', 3, 0},         {"CC2", 'C', 3, 0},
    {"CC3", 'C', 3, 0},         {"CC4", 'C', 3, 0},         {"CC5", 'C', 3, 0},
    {"CC6", 'C', 3, 0},         {"CC7", 'C', 3, 0},         {"CC8", 'C', 3, 0},
    {"FLG_PWD", 'L', 1, 0},     {"FLD_IVA", 'C', 10, 0},    {"FLD_RA", 'C', 10, 0},
    {"FLD_CNPAIA", 'C', 10, 0}, {"FLD_NONIVA", 'C', 10, 0}, {"DISPALL", 'C', 1, 0},
    {"FLD_COSTO1", 'C', 10, 0}, {"FLD_COSTO2", 'C', 10, 0}, {"DISPCOSTI", 'C', 1, 0},
    {"AUTOPROT", 'L', 1, 0},    {"ORDMOVI", 'N', 1, 0},     {"NRCOLPR", 'N', 1, 0},
    {"PREFBKUP", 'C', 2, 0},    {"IBAN", 'C', 58, 0},       {"FLG_730", 'L', 1, 0},
};

// Users.
constexpr Field kPwd[] = {
    {"UTENTE", 'C', 12, 0},    {"PASSWORD", 'C', 128, 0}, {"LIVELLO", 'N', 1, 0},
    {"ENABLEEDIT", 'L', 1, 0}, {"DATA_INS", 'D', 8, 0}, {"DATA_MOD", 'D', 8, 0},
};

// Minimum access level of a procedure.
constexpr Field kPrc[] = {
    {"PRCNAME", 'C', 20, 0},
    {"PWDLEVEL", 'N', 1, 0},
    {"DATA_INS", 'D', 8, 0},
    {"DATA_UPD", 'D', 8, 0},
};

// Semaphore rows for numbered records.
constexpr Field kLck[] = {
    {"DBF", 'C', 8, 0},
    {"N", 'N', 6, 0},
};

// Workstation register (working folder).
constexpr Field kInoutlog[] = {
    {"ID", 'C', 12, 0},
    {"STAT", 'C', 1, 0},
    {"USERNAME", 'C', 20, 0},
    {"HOSTNAME", 'C', 30, 0},
};

// Cash-book movements; the file's presence turns the cash book on.
constexpr Field kMovi[] = {
    {"DATA", 'D', 8, 0},        {"CRIF", 'N', 6, 0},     {"PROTOCOLLO", 'C', 7, 0},
    {"IMPORTO", 'N', 12, 2},    {"FLG_CB", 'C', 1, 0},   {"ESTREMI", 'C', 40, 0},
    {"DESCRIZION", 'C', 40, 0}, {"IVA", 'N', 12, 2},     {"RA", 'N', 12, 2},
    {"CNPAIA", 'N', 12, 2},     {"NONIVA", 'N', 12, 2},  {"PERC_NOND", 'N', 6, 2},
    {"DATA_PAG", 'D', 8, 0},    {"DATA_SCA", 'D', 8, 0}, {"DATA_EST", 'D', 8, 0},
    {"DATA_INS", 'D', 8, 0},
};

// Daily working hours.
constexpr Field kCosti[] = {
    {"RIF", 'N', 6, 0},   {"DATA", 'D', 8, 0},     {"ORE_1", 'N', 3, 0},
    {"ORE_2", 'N', 3, 0}, {"DATA_INS", 'D', 8, 0}, {"NOTE", 'M', 10, 0},
};

// Income-tax brackets by year.
constexpr Field kIrpef[] = {
    {"DA", 'N', 12, 2},    {"A", 'N', 12, 2},   {"ALIQUOTA", 'N', 5, 2},
    {"DELTA", 'N', 12, 2}, {"ANNO", 'N', 4, 0}, {"DATA_INS", 'D', 8, 0},
};

// Cash-book movement types.
constexpr Field kTipi[] = {
    {"TRIF", 'N', 6, 0},      {"DESC", 'C', 20, 0},    {"SEGNO", 'C', 1, 0},
    {"FLGIMPO", 'C', 1, 0},   {"PERC_A", 'N', 5, 1},   {"PERC_T", 'N', 5, 1},
    {"IMPO_A", 'N', 14, 2},   {"IMPO_T", 'N', 14, 2},  {"FLGCOSTO1", 'C', 1, 0},
    {"FLGCOSTO2", 'C', 1, 0}, {"COSTO_1", 'N', 14, 2}, {"COSTO_2", 'N', 14, 2},
    {"DATA_INS", 'D', 8, 0},
};

// Cash-book categories.
constexpr Field kCate[] = {
    {"CRIF", 'N', 6, 0},      {"DESC", 'C', 40, 0},   {"TRIF", 'N', 3, 0},
    {"FLG_CB", 'C', 1, 0},    {"PERC_A", 'N', 5, 1},  {"PERC_T", 'N', 5, 1},
    {"IMPO_A", 'N', 12, 0},   {"IMPO_T", 'N', 12, 0}, {"DATA_INS", 'D', 8, 0},
    {"PERC_NOND", 'N', 3, 0},
};

// Depreciable assets.
constexpr Field kAmmo[] = {
    {"ARIF", 'N', 6, 0}, {"DATA", 'D', 8, 0},     {"DESC", 'C', 50, 0},
    {"ANNI", 'N', 2, 0}, {"IMPORTO", 'N', 12, 2}, {"DATA_INS", 'D', 8, 0},
};

// Yearly depreciation instalments.
constexpr Field kAmmc[] = {
    {"ARIF", 'N', 6, 0}, {"NR", 'N', 2, 0},        {"NOTE", 'C', 50, 0},    {"IMPORTO", 'N', 12, 2},
    {"ANNO", 'N', 4, 0}, {"PERC_NOND", 'N', 6, 2}, {"DATA_INS", 'D', 8, 0},
};

// Template of the per-workstation movement work table; its amounts are
// narrower than those of MOVI.
constexpr Field kDummy[] = {
    {"DATA", 'D', 8, 0},     {"PROTOCOLLO", 'C', 7, 0}, {"IMPORTO", 'N', 10, 2},
    {"FLG_CB", 'C', 1, 0},   {"ESTREMI", 'C', 40, 0},   {"DESCRIZION", 'C', 40, 0},
    {"IVA", 'N', 9, 2},      {"RA", 'N', 9, 2},         {"CNPAIA", 'N', 9, 2},
    {"NONIVA", 'N', 9, 2},   {"PERC_NOND", 'N', 6, 2},  {"DATA_PAG", 'D', 8, 0},
    {"DATA_SCA", 'D', 8, 0}, {"DATA_EST", 'D', 8, 0},   {"DATA_INS", 'D', 8, 0},
    {"MSG", 'C', 20, 0},
};

// Template of the per-workstation statistics work table.
constexpr Field kStat[] = {
    {"ANNO", 'N', 4, 0},        {"QUARTO", 'N', 1, 0},      {"MESE", 'N', 2, 0},
    {"ENTRATE_ES", 'N', 14, 2}, {"USCITE_ES", 'N', 14, 2},  {"ENTRATE", 'N', 14, 2},
    {"USCITE", 'N', 14, 2},     {"PRODUZIONE", 'N', 14, 2}, {"SCONTI", 'N', 14, 2},
    {"IMPON", 'N', 14, 2},      {"IMPONPROGR", 'N', 14, 2}, {"IRPEF_R", 'N', 14, 2},
    {"P_IRPEF_R", 'N', 5, 0},   {"P_IRPEF_M", 'N', 5, 0},   {"ORE_1", 'N', 5, 0},
    {"ORE_2", 'N', 5, 0},       {"CONTA", 'N', 5, 0},       {"COSTO1", 'N', 14, 2},
    {"COSTO2", 'N', 14, 2},
};

// Pairs a file name, in its stored letter case, with a span over one field array. The span is
// built from the array itself, so it carries the array's length and the tables need no separate
// count.
struct Table {
  std::string_view file;
  std::span<const Field> fields;
};

// Catalogue order; the letter case of the names is historical and kept, since
// DBFLIST reports it as it is.
constexpr Table kCatalogue[] = {
    {"dummy.DBF", kDummy},   {"INFO.dbf", kInfo},
    {"AMMO.dbf", kAmmo},     {"inoutlog.dbf", kInoutlog},
    {"CCLI.dbf", kCcli},     {"IRPEF.DBF", kIrpef},
    {"CFAT.dbf", kCfat},     {"LABO.dbf", kLabo},
    {"CONV.dbf", kConv},     {"LCK.dbf", kLck},
    {"COSTI.dbf", kCosti},   {"LETT.dbf", kLett},
    {"CTAC.dbf", kCtac},     {"MOVI.DBF", kMovi},
    {"AMMC.dbf", kAmmc},     {"PA.dbf", kPa},
    {"CDAT.dbf", kCdat},     {"PRC.dbf", kPrc},
    {"COPE.dbf", kCope},     {"PWD.dbf", kPwd},
    {"CTAR.dbf", kCtar},     {"SCAD.dbf", kScad},
    {"CINT.dbf", kCint},     {"STAT.DBF", kStat},
    {"CATE.dbf", kCate},     {"TEXT.DBF", kText},
    {"CSETUP.DBF", kCsetup}, {"TIPI.DBF", kTipi},
};

}  // namespace

// Copies the names straight from kCatalogue, so the order and the mixed letter case come out
// exactly as they are written there. Each call builds a new vector that the caller owns.
std::vector<std::string> DBFLIST() {
  ROUTINE("DBFLIST");
  std::vector<std::string> names;
  // The catalogue size is known at compile time (28 entries), so a single allocation is enough.
  names.reserve(std::size(kCatalogue));
  for (const Table& t : kCatalogue) names.emplace_back(t.file);
  return names;
}

// Runs a linear search over the 28 entries and returns a copy of the first table that matches, so
// callers may change the result freely.
TableStructure DBFMAKE(std::string_view name, const FlashFn& flash) {
  ROUTINE("DBFMAKE");
  // Only the query is trimmed; the catalogue names are upper-cased but not trimmed. The normalised
  // text is reused in the notice, so "  tmp.dbf " is reported as "TMP.DBF". An empty or all-blank
  // name becomes empty and can match no entry, because every catalogue name has characters.
  const std::string wanted = platform::core::upper(platform::core::trim(name));
  for (const Table& t : kCatalogue) {
    // The comparison covers the whole name, extension included, so "ccli" does not match
    // "CCLI.dbf". Upper-casing both sides makes "cClI.DbF" match it.
    if (platform::core::upper(t.file) != wanted) continue;
    TableStructure structure;
    structure.reserve(t.fields.size());
    // The fields are pushed in array order. Stored tables are rebuilt from this order, so it must
    // be kept.
    for (const Field& f : t.fields) {
      structure.push_back({std::string(f.name), f.type, f.length, f.decimals});
    }
    // The file names differ even when upper-cased, so the first match is the only match.
    return structure;
  }
  // The message starts with a fixed Italian text and ends with the normalised name, with nothing
  // between the colon and the name.
  const std::string notice = "STRUTTURA INDEFINITA per DBF:" + wanted;
  // A non-empty callback replaces FLASH completely. FLASH sounds a tone and waits for a key, so
  // tests and non-interactive callers pass a callback to avoid blocking.
  if (flash)
    flash(notice);
  else
    FLASH(notice);
  // An empty structure is the only sign of failure, and no catalogue table has zero fields, so
  // callers can test the result with empty().
  return {};
}

// The literal is the only source of the stamp. Any change to a field array above needs a new
// literal that sorts later as text than this one, otherwise stored folders are not realigned.
std::string MARCATEMPORALE() {
  ROUTINE("MARCATEMPORALE");
  return "2026121420:00:00";
}

// Returns true as soon as one field has type 'M'. The empty structure that DBFMAKE returns for an
// unknown name gives false.
bool has_memo(const TableStructure& structure) {
  return std::ranges::any_of(structure, [](const FieldSpec& f) { return f.type == 'M'; });
}
