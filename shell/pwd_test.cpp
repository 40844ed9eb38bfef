/*
 * Tests login, password storage and procedure levels against a real aligned data folder. The Users
 * fixture builds the catalogue, opens the tables with SETUP and clears every login right before
 * and after each test. Keystrokes are queued on script() before the call that reads them, and
 * spy() records the screens and tones shown, so tests assert both on what appeared and on what
 * never did. records dumps a table through an external script to check what reached the disk.
 */
#include "shell/pwd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/align.h"
#include "datamodel/test_folder.h"
#include "lib/errorhdl/handler.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/program_exit.h"
#include "settings/secrets.h"
#include "shell/prc.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using platform::console::Tone;
using platform::core::Number;
using platform::core::ProgramExit;
using platform::core::Value;

// The tables of an aligned folder open as the program runs them, nobody
// logged in.
class Users : public dmtest::DataFolderTest {
 public:
  // Tables open as SETUP opens them at start, so each test begins from the same folder with nobody
  // logged in.
  Users() {
    make_catalogue();
    EXPECT_TRUE(SETUP(false, false));
    reset_user();
  }
  // The rights are process-wide, so they are cleared again to keep one test from leaking into the
  // next.
  ~Users() override { reset_user(); }
  void TearDown() override { spy().finish(console_.screen()); }

  // EDITABLE true with the login off is the starting state. With login_on false, gated actions run
  // without a check.
  static void reset_user() {
    PWDLEVEL(0);
    PWDEDITABLE(false);
    EDITABLE(true);
    login_on(false);
  }

  // The row is written straight into the work area, bypassing password_hash, so a test can store a
  // clear value the way old tables did. Commit and unlock make the row visible to the code under
  // test.
  void add_user(const std::string& name, const std::string& password, int level, bool edit) {
    auto& a = *ws().find("PWD");
    ASSERT_TRUE(a.append_blank().ok());
    ASSERT_TRUE(a.put("UTENTE", name).ok());
    ASSERT_TRUE(a.put("PASSWORD", password).ok());
    ASSERT_TRUE(a.put("LIVELLO", Number{static_cast<double>(level), 1, 0}).ok());
    ASSERT_TRUE(a.put("ENABLEEDIT", edit).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  // Gives a procedure a stored level directly, so PRCENABLE finds the row without any box being
  // shown.
  void add_procedure(const std::string& name, int level) {
    auto& a = *ws().find("PRC");
    ASSERT_TRUE(a.append_blank().ok());
    ASSERT_TRUE(a.put("PRCNAME", name).ok());
    ASSERT_TRUE(a.put("PWDLEVEL", Number{static_cast<double>(level), 1, 0}).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }

  // What dbfread finds in a table: its REC lines.
  std::string records(const std::string& file) {
    (void)ws().commit_all();
    // commit_all above flushes pending writes first, so the external reader sees them.
    const std::string out = dmtest::run(dmtest::oracle("dump_tables.py") + " . " + file);
    std::string recs;
    // Keeps each line that starts with REC, newline included. For example, one ROSSI row yields
    // "REC ROSSI|segreto|7|T||\n", and an empty table yields "".
    for (std::size_t at = out.find("REC "); at != std::string::npos; at = out.find("REC ", at + 1))
      recs += out.substr(at, out.find('\n', at) - at + 1);
    return recs;
  }

  // One login attempt typed into the window: a new name (none: keep it) and
  // a new password (none: keep it).
  void attempt(const std::optional<std::string>& name, const std::optional<std::string>& password) {
    // Ctrl+Y clears the field before typing. Each attempt takes two Enters, one per field,
    // matching the two edit_one calls in each PASSWORD loop.
    if (name) script().key(key::CtrlY).type(*name);
    script().key(key::Enter);
    if (password) script().key(key::CtrlY).type(*password);
    script().key(key::Enter);
  }

  // PASSWORD sounds 2000 Hz once per failed attempt, so the count equals the number of failures.
  int tones_of(int hz) {
    int n = 0;
    for (const Tone& t : spy().inner.tones()) n += t.frequency == hz;
    return n;
  }
};

TEST(PasswordForm, IsASaltedHashOfTheTrimmedUpperCaseText) {
  // Hashing trims and upper-cases first, so " segreto " hashes the text SEGRETO.
  const std::string h = password_hash(" segreto ");
  EXPECT_TRUE(h.starts_with("$argon2id$")) << h;
  // The hash must fit the 128-character PASSWORD field that the alignment test checks.
  EXPECT_LE(h.size(), 128u);
  EXPECT_EQ(h.find("SEGRETO"), std::string::npos);
  // Two hashes of the same text differ, so a fresh hash never equals a stored one and matching
  // must go through verification.
  EXPECT_NE(password_hash("segreto"), h);  // salted
  struct Case {
    std::string stored, typed;
    bool match;
  } cases[] = {
      {h, "SEGRETO", true},           {h, "segreto   ", true},
      {h, "segret", false},           {h, "", false},
      {"segreto ", "SEGRETO", true},  {"SEGRETO", " segreto", true},
      {"segreto", "segretoo", false}, {"", "", true},
      {"        ", "x", false},
  };
  // Clear stored values are compared in name_form too: an empty stored value matches an empty
  // typed one, but a stored value of blanks trims to empty and does not match "x".
  for (const Case& c : cases)
    EXPECT_EQ(password_matches(c.stored, c.typed), c.match) << c.stored << " / " << c.typed;
}

TEST_F(Users, NamesAndPasswordsCompareTrimmedInUpperCase) {
  // ROSSI holds a clear value and BIANCHI a hash, so the cases cover both branches of
  // password_matches.
  add_user("ROSSI", "segreto", 7, true);
  add_user("BIANCHI", password_hash("pippo"), 9, false);
  struct Case {
    const char* name;
    const char* password;
    bool ok;
    int level;
    bool edit;
  } cases[] = {
      {"rossi", "SEGRETO", true, 7, true},       // clear value, then hashed
      {"  ROSSI ", "segreto  ", true, 7, true},  // the hash now
      {"rossi", "sbagliata", false, 0, false},  {"bianchi", "PIPPO", true, 9, false},
      {"VERDI", "pippo", false, 0, false},   // not in the table
      {"BIANCH", "pippo", false, 0, false},  // a prefix is another user
  };
  // The first ROSSI case hashes the clear value, so the second exercises the hash. "BIANCH" padded
  // to 12 is a different key from BIANCHI and is not found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_user(c.name, c.password), c.ok);
    // check_user clears the level and edit right before the lookup, so every failed case leaves 0
    // and false.
    EXPECT_EQ(PWDLEVEL(), c.level);
    EXPECT_EQ(PWDEDITABLE(), c.edit);
  }
}

TEST_F(Users, AClearPasswordBecomesItsHashAtLogin) {
  add_user("ROSSI", "segreto", 7, true);
  // Before any login, the dump shows the clear value exactly as add_user wrote it.
  EXPECT_EQ(records("pwd.dbf"), "REC ROSSI|segreto|7|T||\n");
  ASSERT_TRUE(check_user("rossi", "segreto"));
  const std::string after = records("pwd.dbf");
  EXPECT_TRUE(after.starts_with("REC ROSSI|$argon2id$")) << after;
  EXPECT_EQ(after.find("egreto"), std::string::npos);
  EXPECT_EQ(after.find("EGRETO"), std::string::npos);
  EXPECT_TRUE(check_user("ROSSI", "SEGRETO"));
  EXPECT_FALSE(check_user("ROSSI", "segret"));
  // upgrade_clear_password runs only for a value that is not yet a hash, so the record stays
  // unchanged.
  EXPECT_EQ(records("pwd.dbf"), after);  // a hash is left as it is
}

TEST_F(Users, AnEmptyTableGetsTheAdministratorAndTheProgramEnds) {
  // This Enter answers the alert that create_administrator shows before it throws.
  script().key(key::Enter);
  EXPECT_THROW(check_user("ROSSI", "x"), ProgramExit);
  const std::string admin = records("pwd.dbf");
  EXPECT_TRUE(admin.starts_with("REC ADMIN|$argon2id$")) << admin;
  EXPECT_TRUE(admin.ends_with("|9|T||\n")) << admin;
  // The default password appears neither in the table nor on any screen.
  EXPECT_EQ(admin.find("KX7ROLEV"), std::string::npos);
  EXPECT_EQ(spy().screens_with("KX7ROLEV"), 0);
  // The default is the secret setting's, kept for the practice's group.
  EXPECT_EQ(SECRET(secret::kAdminPassword, "other"), "KX7ROLEV");
  // The secrets file may be read and written by its owner and read by its group, nothing more.
  EXPECT_EQ(fs::status(kSecretsFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The administrator logs in at the next start.
  EXPECT_TRUE(check_user("admin", "kx7rolev"));
  EXPECT_EQ(PWDLEVEL(), 9);
  EXPECT_GT(spy().screens_with("Mancano le password: Assegnato utente ADMIN"), 0);
}

TEST_F(Users, TheAdministratorPasswordComesFromTheSecretSetting) {
  // A secrets file that names another password makes it the administrator's. Comparison is in
  // upper case, so "altra" matches.
  folder_.write(kSecretsFile, "[secrets]\r\namministratore=Altra\r\n");
  fs::permissions(kSecretsFile, fs::perms::owner_read | fs::perms::owner_write);
  script().key(key::Enter);
  EXPECT_THROW(check_user("ADMIN", "x"), ProgramExit);
  EXPECT_FALSE(check_user("ADMIN", "KX7ROLEV"));
  EXPECT_TRUE(check_user("ADMIN", "altra"));
}

TEST_F(Users, ThreeWrongAttemptsFailAndTheTypedPasswordNeverShows) {
  add_user("ROSSI", "segreto", 7, true);
  // These preset rights must be gone after the failures, since each check_user clears them.
  PWDLEVEL(9);  // a previous user's rights do not survive a failed login
  PWDEDITABLE(true);
  attempt("rossi", "sbaglio");
  attempt(std::nullopt, "ancora");
  // The third attempt keeps both the name and the password typed in the second.
  attempt(std::nullopt, std::nullopt);
  EXPECT_FALSE(PASSWORD());
  EXPECT_EQ(PWDLEVEL(), 0);
  EXPECT_FALSE(PWDEDITABLE());
  // Three failures give three tones.
  EXPECT_EQ(tones_of(2000), 3);
  EXPECT_GT(spy().screens_with("CONTROLLO ACCESSI"), 0);
  // The secret field shows asterisks, and none of the typed text appears in either case.
  EXPECT_GT(spy().screens_with("*******"), 0);
  for (const char* typed : {"SBAGLIO", "sbaglio", "ANCORA", "ancora"})
    EXPECT_EQ(spy().screens_with(typed), 0) << typed;
  // The window is gone.
  EXPECT_EQ(platform::console::screen_text(console_.screen()).find("CONTROLLO ACCESSI"),
            std::string::npos);
  EXPECT_GT(spy().screens_with("** E R R A T A **"), 0);
}

// The longest password the program stores can be typed whole; the field
// scrolls and shows none of it.
TEST_F(Users, AFiftyCharacterPasswordLogsInThroughTheScrollingField) {
  const std::string longest = "Abcdefghij1234567890klmnopqrstuvwxyz0987654321ZYXW";
  // kPasswordWidth must equal this 50-character string, so the whole stored width gets typed.
  ASSERT_EQ(longest.size(), static_cast<std::size_t>(kPasswordWidth));
  add_user("ADMIN", password_hash(longest), 9, true);
  // The first attempt types only 30 characters, so it fails and gives the one tone. The second
  // types the whole password.
  attempt("admin", longest.substr(0, 30));
  attempt(std::nullopt, longest);
  EXPECT_TRUE(PASSWORD());
  EXPECT_EQ(tones_of(2000), 1);
  EXPECT_EQ(PWDLEVEL(), 9);
  // Characters from the middle never reach the screen, whatever part has scrolled into view.
  EXPECT_EQ(spy().screens_with("klmnop"), 0);
  EXPECT_EQ(spy().screens_with("KLMNOP"), 0);
}

// The shipped password is in every copy of the program: the user chooses
// another before going on, or does not go on.
TEST_F(Users, TheShippedPasswordIsReplacedBeforeTheUserGoesOn) {
  add_user("ADMIN", password_hash(kAdminPasswordDefault), 9, true);
  // After check_user succeeds with the shipped password, PASSWORD opens the new-password window.
  attempt("admin", "kx7rolev");
  // An empty answer, the shipped one again and two that differ are refused.
  script().key(key::Enter).key(key::Enter).key(key::Enter);
  script().type("kx7rolev").key(key::Enter).type("kx7rolev").key(key::Enter).key(key::Enter);
  script().type("una").key(key::Enter).type("altra").key(key::Enter).key(key::Enter);
  const std::string chosen = "Una password lunga trenta car";
  // The accepted pair needs no alert Enter, because storing succeeds and the loop breaks.
  script().type(chosen).key(key::Enter).type(chosen).key(key::Enter);
  EXPECT_TRUE(PASSWORD());
  EXPECT_EQ(PWDLEVEL(), 9);
  EXPECT_GT(spy().screens_with("NUOVA PASSWORD"), 0);
  EXPECT_GT(spy().screens_with("quella fornita con il programma"), 0);
  EXPECT_GT(spy().screens_with("Le due password non coincidono"), 0);
  EXPECT_TRUE(check_user("ADMIN", chosen));
  // The shipped password no longer matches once the new hash is stored.
  EXPECT_FALSE(check_user("ADMIN", kAdminPasswordDefault));

  // Esc in the window: no new password, no login.
  (void)records("pwd.dbf");
  // The row is reset straight to the shipped password's hash, so the Esc path can be tried again.
  auto& a = *ws().find("PWD");
  ASSERT_TRUE(a.go_top().ok());
  ASSERT_TRUE(a.lock_record(a.recno()).ok());
  ASSERT_TRUE(a.put("PASSWORD", password_hash(kAdminPasswordDefault)).ok());
  ASSERT_TRUE(a.commit().ok());
  ASSERT_TRUE(a.unlock_all().ok());
  attempt("admin", "KX7ROLEV");
  // Esc in the first field makes edit_one false. Nothing is stored, and PASSWORD zeroes the rights
  // and ends its loop.
  script().key(key::Esc);
  EXPECT_FALSE(PASSWORD());
  EXPECT_EQ(PWDLEVEL(), 0);
  EXPECT_TRUE(check_user("ADMIN", kAdminPasswordDefault));
}

// A new password that cannot be saved (the users table replaced under the
// workstation) is told, and the shipped one stays: no login on it.
TEST_F(Users, ANewPasswordThatCannotBeSavedIsToldAndNoLoginFollows) {
  add_user("ADMIN", password_hash(kAdminPasswordDefault), 9, true);
  // pwd.dbf is replaced by a copy under the open work area, and the later password write is
  // expected to fail.
  fs::copy_file("pwd.dbf", "copy.dbf");
  fs::rename("copy.dbf", "pwd.dbf");
  std::vector<errorhdl::ErrorInfo> told;
  // The scoped handler records each error instead of showing it, so the test can count them.
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
        told.push_back(e);
        return errorhdl::Resolution{};
      });
  attempt("admin", "kx7rolev");
  const std::string chosen = "nuova";
  // The last Enter answers the alert that the password could not be stored.
  script().type(chosen).key(key::Enter).type(chosen).key(key::Enter).key(key::Enter);
  EXPECT_FALSE(PASSWORD());
  EXPECT_EQ(PWDLEVEL(), 0);
  // Exactly one error is reported for the failed write, marked as given up.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].given_up);
  EXPECT_NE(told[0].description.find("not saved"), std::string::npos) << told[0].description;
  EXPECT_GT(spy().screens_with("Impossibile registrare la nuova password"), 0);
  EXPECT_TRUE(check_user("ADMIN", kAdminPasswordDefault));
  EXPECT_FALSE(check_user("ADMIN", chosen));
}

TEST_F(Users, ALowerCaseNameLogsInAtTheSecondAttempt) {
  add_user("ROSSI", "segreto", 7, true);
  attempt("rossi", "segretto");
  attempt(std::nullopt, "segreto");
  EXPECT_TRUE(PASSWORD());
  // The "@!" picture upper-cases the typed name, and USERNAME pads it to 12 characters: ROSSI plus
  // 7 blanks.
  EXPECT_EQ(USERNAME(), "ROSSI       ");
  EXPECT_EQ(PWDLEVEL(), 7);
  EXPECT_TRUE(PWDEDITABLE());
  EXPECT_EQ(tones_of(2000), 1);
}

TEST_F(Users, AnEmptyNameFailsWithoutTouchingTheTable) {
  // The first attempt clears the name and the others keep it empty. With a blank name check_user
  // never runs.
  for (int i = 0; i < 3; ++i) attempt(i == 0 ? std::optional<std::string>("") : std::nullopt, "x");
  EXPECT_FALSE(PASSWORD());
  // The table stays empty, because create_administrator is reached only through check_user.
  EXPECT_EQ(records("pwd.dbf"), "");  // no administrator made
  EXPECT_EQ(tones_of(2000), 3);
}

TEST_F(Users, AChangeOfUserAppliesTheStartRuleOnTheEditRight) {
  add_user("SETTE", "a", 7, true);
  add_user("OTTO", "b", 8, true);
  add_user("NOVE", "c", 9, false);
  struct Case {
    const char* name;
    const char* password;
    bool editable;
  } cases[] = {{"sette", "a", false}, {"otto", "b", true}, {"nove", "c", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EDITABLE starts at the opposite value, so each case proves that CAMBIOUTENTE set it.
    EDITABLE(!c.editable);
    attempt(c.name, c.password);
    EXPECT_TRUE(CAMBIOUTENTE());
    EXPECT_EQ(EDITABLE(), c.editable);
  }
  // A failed change ends the program at once, as a failed start does.
  for (int i = 0; i < 3; ++i)
    attempt(i == 0 ? std::optional<std::string>("otto") : std::nullopt, "x");
  try {
    CAMBIOUTENTE();
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramExit& end) {
    // Three failed attempts make PASSWORD false, and CAMBIOUTENTE throws with code 1.
    EXPECT_EQ(end.code(), 1);
  }
  EXPECT_EQ(PWDLEVEL(), 0);
}

TEST_F(Users, TheEditorsOpenForLevelNineOnly) {
  add_user("ROSSI", "segreto", 5, true);
  PWDLEVEL(5);
  // PWD and PRC report true even when they open nothing; PWD_TAB reports false below 9.
  EXPECT_TRUE(PWD());
  EXPECT_TRUE(PRC());
  EXPECT_FALSE(PWD_TAB());
  EXPECT_EQ(spy().screens_with("MODIFICA LIVELLI DI ACCESSO"), 0);
  // PRC skips PRC_TAB below level 9, so PRCENABLE never runs and no row is made.
  EXPECT_EQ(records("prc.dbf"), "");
}

TEST_F(Users, TheUsersEditorStoresTheHashOfWhatIsTypedAndNeverShowsIt) {
  add_user("ROSSI", "segreto", 7, true);
  PWDLEVEL(9);
  // The cell takes the longest password the program stores.
  const std::string longest(kPasswordWidth, 'q');
  // Right moves to the PASSWORD column, Enter opens the cell, the typed text is confirmed with
  // Enter, and Esc leaves the browse.
  script().key(key::Right).key(key::Enter).type(longest).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(PWD_TAB());
  const std::string rec = records("pwd.dbf");
  EXPECT_TRUE(rec.starts_with("REC ROSSI|$argon2id$")) << rec;
  EXPECT_EQ(spy().screens_with("QQQQ"), 0);
  EXPECT_EQ(spy().screens_with("egreto"), 0);
  EXPECT_EQ(spy().screens_with("$argon2id"), 0);
  EXPECT_TRUE(check_user("ROSSI", longest));
  EXPECT_FALSE(check_user("ROSSI", longest.substr(1)));
  // The typed value replaced the old one, so the earlier clear password no longer matches.
  EXPECT_FALSE(check_user("ROSSI", "segreto"));

  // F2 adds an empty user, F3 deletes it after "Si".
  PWDLEVEL(9);
  // F2 appends an empty user. F3 asks for confirmation, Right moves to the second button and Enter
  // picks it, giving answer 2.
  script().key(key::F2).key(key::F3).key(key::Right).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(PWD_TAB());
  // No row with an empty user name is left in the dump.
  EXPECT_EQ(records("pwd.dbf").find("REC |"), std::string::npos);
  EXPECT_GT(spy().screens_with("MODIFICA LIVELLI DI ACCESSO"), 0);
  EXPECT_GT(spy().screens_with("F2=Inserisce F3=Cancella"), 0);
  EXPECT_GT(spy().screens_with("Confermi cancellazione Utente"), 0);
}

TEST_F(Users, AProcedureWithoutLevelIsRefusedBelowNine) {
  PWDLEVEL(8);
  // Enter answers the refusal alert, the only box below level 9.
  script().key(key::Enter);
  EXPECT_FALSE(PRCENABLE("setup_m"));
  EXPECT_EQ(records("prc.dbf"), "");
  EXPECT_GT(spy().screens_with("Funzione non abilitata con questo codice di accesso"), 0);
  EXPECT_GT(spy().screens_with("Procedura:SETUP_M"), 0);
}

TEST_F(Users, LevelNineGivesAProcedureItsLevelAndMayChangeIt) {
  PWDLEVEL(9);
  // Ctrl+Y 7 Enter sets level 7 in the LIVELLO ACCESSO box. The next Enter answers ASSEGNATO, and
  // the last keeps 7 in the delta box.
  script().key(key::CtrlY).type("7").key(key::Enter).key(key::Enter).key(key::Enter);
  EXPECT_TRUE(PRCENABLE("SETUP_M"));
  const std::string key = platform::core::Date::today().key();
  // The key is eight digits in year, month, day order, and the dump writes the date with hyphens,
  // as in YYYY-MM-DD.
  const std::string today = key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
  EXPECT_EQ(records("prc.dbf"), "REC SETUP_M|7|" + today + "|\n");

  struct Case {
    int user;
    bool allowed;
  } cases[] = {{5, false}, {7, true}, {8, true}};
  for (const Case& c : cases) {
    PWDLEVEL(c.user);
    // With 7 stored, level 5 is refused and needs an Enter for the alert. Levels 7 and 8 pass
    // without any box, since only level 9 gets the delta box.
    if (!c.allowed) script().key(key::Enter);
    EXPECT_EQ(PRCENABLE("SETUP_M"), c.allowed) << c.user;
  }

  // Level 0 in the delta box lets it run this time, never after.
  PWDLEVEL(9);
  script().key(key::CtrlY).type("0").key(key::Enter);
  // The 0 typed in the delta box is stored after allowed was computed, so this call passes.
  EXPECT_TRUE(PRCENABLE("SETUP_M"));
  // The next call is refused and needs two Enters, one for the refusal and one for the delta box.
  script().key(key::Enter).key(key::Enter);
  EXPECT_FALSE(PRCENABLE("SETUP_M"));
  EXPECT_GT(spy().screens_with("LIVELLO ACCESSO"), 0);
  EXPECT_GT(spy().screens_with("ASSEGNATO"), 0);
  EXPECT_GT(spy().screens_with("PROCEDURA=SETUP_M"), 0);
  EXPECT_GT(spy().screens_with("SETUP_M() delta Livello:"), 0);
  EXPECT_GT(spy().screens_with("Procedura:SETUP_M"), 0);
}

TEST_F(Users, TheFirstEntryToTheProcedureEditorAsksItsLevelThenOpensIt) {
  PWDLEVEL(9);
  // PRC_TAB has no row yet, so PRCENABLE asks for its level before the editor opens.
  script()
      .key(key::Enter)  // LIVELLO ACCESSO: the user's level, 9
      .key(key::Enter)  // ASSEGNATO
      .key(key::Enter)  // PRC_TAB() delta Livello:
      .key(key::Esc);   // the editor
  EXPECT_TRUE(PRC());
  EXPECT_GT(spy().screens_with("ASSEGNATO"), 0);
  EXPECT_GT(spy().screens_with("PRC_TAB() delta Livello:"), 0);
  EXPECT_GT(spy().screens_with("MODIFICA LIVELLI DI ACCESSO"), 0);
  EXPECT_GT(spy().screens_with("NOME"), 0);
  // The editor's own row is stored with level 9.
  EXPECT_TRUE(records("prc.dbf").starts_with("REC PRC_TAB|9|"));

  // Set to 0, the editor stays closed from the next entry on.
  script().key(key::CtrlY).type("0").key(key::Enter).key(key::Esc);
  // The 0 goes into the delta box, which comes before the editor; the editor still opens this time
  // and Esc closes it.
  EXPECT_TRUE(PRC());
  spy().shown.clear();
  script().key(key::Enter).key(key::Enter);  // the refusal, the delta box
  // Now stored 0 refuses even level 9, so the editor stays shut.
  EXPECT_TRUE(PRC());
  EXPECT_GT(spy().screens_with("Procedura:PRC_TAB"), 0);
  EXPECT_EQ(spy().screens_with("MODIFICA LIVELLI DI ACCESSO"), 0);
}

TEST_F(Users, TheMaintenanceEntriesAskForTheirProcedureWithTheLoginOn) {
  TopBar bar = main_menu();
  auto entry = [&](int id) -> const MenuEntry* {
    for (const Popup& p : bar.popups())
      for (const MenuEntry& e : p.entries)
        if (e.id == id) return &e;
    return nullptr;
  };
  // With the login on and level 5, every entry meets a procedure with no row and is refused once.
  login_on(true);
  PWDLEVEL(5);
  struct Case {
    int id;
    const char* procedure;
  } cases[] = {{42, "SETUP"},    {52, "PACKDBT"}, {43, "SETUP"},  {46, "SETUP_M"},
               {47, "CHK_FULL"}, {48, "CHK_RIF"}, {69, "NOTEPAD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const MenuEntry* e = entry(c.id);
    ASSERT_NE(e, nullptr);
    spy().shown.clear();
    // Enter answers the refusal alert raised through gated.
    script().key(key::Enter);
    e->action();
    // Each entry shows one refusal screen naming its own procedure.
    EXPECT_EQ(spy().screens_with("Procedura:" + std::string(c.procedure)), 1);
  }
  // With the login off nothing is asked.
  login_on(false);
  int ran = 0;
  // With the login off, gated runs the action without calling PRCENABLE.
  gated("SETUP_M", [&] { ++ran; })();
  EXPECT_EQ(ran, 1);
  for (int id : {56, 57, 58}) EXPECT_NE(entry(id), nullptr) << id;
}

// An old users table: the alignment carries its clear values into the wider
// field, and the next login turns them into hashes.
TEST_F(Users, TheAlignmentCarriesOldClearPasswordsWhichTheLoginHashes) {
  // The table and its index are removed so the script can write an old-format users table in their
  // place.
  close_all_tables();
  fs::remove("pwd.dbf");
  fs::remove("pwd1.ntx");
  ASSERT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                        "/shell/oracle/old_users.py ."),
            "");
  folder_.write("file.chk", "planzoti,2019032221:40:20\r\n");
  script().key(key::Enter).keys({key::Right, key::Enter}).key(key::Enter).wait_ms(20000);
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  const std::string out = dmtest::run(dmtest::oracle("dump_tables.py") + " . pwd.dbf");
  // The alignment widened PASSWORD to 128 characters and kept the clear values.
  EXPECT_NE(out.find("FIELD PASSWORD C 128 0"), std::string::npos) << out;
  EXPECT_NE(out.find("REC ROSSI|segreto|7|T||"), std::string::npos) << out;
  EXPECT_NE(out.find("REC ADMIN|KX7ROLEV|9|T||"), std::string::npos) << out;

  ASSERT_TRUE(SETUP(false, false));
  EXPECT_TRUE(check_user("Rossi", "Segreto"));
  const std::string after = records("pwd.dbf");
  EXPECT_EQ(after.find("segreto"), std::string::npos) << after;
  // Only ROSSI logged in, so the ADMIN row is still stored in clear.
  EXPECT_NE(after.find("REC ADMIN|KX7ROLEV|"), std::string::npos);  // not logged in yet
  EXPECT_TRUE(check_user("rossi", "segreto"));
  // The alignment run listed the PASSWORD field among those to change.
  EXPECT_GT(spy().screens_with("PWD.dbf:da modificare  PASSWORD    C  128 0"), 0);
}

}  // namespace
