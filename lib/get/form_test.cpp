/*
 * Drives form_loop through the console test harness. script() queues keys, text and clicks before
 * the loop runs, while tones() and clipboard_writes() report what it did. The fixture builds three
 * blank three-character fields at rows 1 to 3, column 10. It records each alert text and answers
 * it with answer, and it counts idle calls.
 */
#include "lib/get/form.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace lib::get {
namespace {

namespace key = platform::console::key;
using platform::console::Tone;

class FormTest : public platform::console::ConsoleTest {
 protected:
  Value a = std::string("   "), b = std::string("   "), c = std::string("   ");
  std::vector<std::string> alerts;
  int answer = 0;
  int idles = 0;
  Form form;

  FormTest() {
    form.ui.alert = [this](const std::string& t, const std::vector<std::string>&) {
      alerts.push_back(t);
      return answer;
    };
    // Counts the call and returns true; the loop does not use the result.
    form.idle = [this](Form&) { return ++idles > 0; };
    add(a, 1);
    add(b, 2);
    add(c, 3);
  }
  void add(Value& v, int row) {
    FieldDef d;
    d.row = row;
    d.col = 10;
    d.access = var_access(v);
    form.fields.emplace_back(std::move(d));
  }
};

// With field 1's WHEN false, Down from field 0 passes it and lands on field 2, and Up passes it
// again back to field 0, so b is never touched.
TEST_F(FormTest, DownSkipsAFieldThatCannotBeEnteredAndUpComesBack) {
  // Replaces the field with one built from its own definition plus a WHEN that always fails.
  form.fields[1] = Field([&] {
    FieldDef d = form.fields[1].def();
    d.when = [](const Value&) { return false; };
    return d;
  }());
  script().key(key::Down).type("c").key(key::Up).type("a").key(key::F10);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(a.as_text(), "a  ");
  EXPECT_EQ(c.as_text(), "c  ");
  EXPECT_EQ(b.as_text(), "   ");
}

// Two Downs reach the last field and the third is refused with the 2500 tone. Enter then wraps to
// field 0, where "z" is typed. Idle runs at the start, after both moves and after the wrap: 4
// calls.
TEST_F(FormTest, DownOnTheLastFieldSoundsAndEnterThereWrapsToTheFirst) {
  script().keys({key::Down, key::Down, key::Down}).key(key::Enter).type("z").key(key::F10);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(tones(), std::vector<Tone>{Tone(2500, 1)});
  EXPECT_EQ(a.as_text(), "z  ");
  EXPECT_EQ(idles, 4);  // at the start and after each change of focus
}

// "x" makes VALID refuse, so F10 and Down each raise an alert and stay. Home and "y" then
// overwrite the x, after which F10 stores and leaves.
TEST_F(FormTest, ARefusedValueIsNeverStoredAndF10StaysInTheForm) {
  form.fields[0] = Field([&] {
    FieldDef d = form.fields[0].def();
    d.valid = [](const Value& v) { return v.as_text()[0] != 'x'; };
    return d;
  }());
  script().type("x").key(key::F10).key(key::Down).key(key::Home).type("y").key(key::F10);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(alerts, (std::vector<std::string>{"Campo Non Validato", "Campo Non Validato"}));
  EXPECT_EQ(a.as_text(), "y  ");
}

// Three runs over the same variables. The first leaves silently. In the second, "No" stores "q"
// and PgDn leaves saved. In the third, Enter moves to b, "w" is typed, and "Si" abandons it, so b
// stays blank.
TEST_F(FormTest, EscLeavesAtOnceWithoutChangesAndAsksAfterThem) {
  script().key(key::Esc);
  EXPECT_FALSE(form_loop(form, {}));
  EXPECT_TRUE(alerts.empty());

  answer = 1;  // "No": the typed text is stored and the form goes on
  script().type("q").key(key::Esc).key(key::PgDn);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(alerts, std::vector<std::string>{"Confermi abbandono modifiche"});
  EXPECT_EQ(a.as_text(), "q  ");

  answer = 2;  // "Si"
  script().key(key::Enter).type("w").key(key::Esc);
  EXPECT_FALSE(form_loop(form, {}));
  EXPECT_EQ(b.as_text(), "   ");
}

// The action receives index 1 because Down moved focus there first. Returning true puts the focus
// on field 0, which is where "f" lands.
TEST_F(FormTest, KeyMethodsRunAndCanSendTheFocusBackToTheFirstField) {
  int seen = -1;
  std::vector<KeyMethod> methods{{key::F2, "F2=Azzera", [&](Form&, int n) {
                                    seen = n;
                                    c = std::string("new");
                                    return true;
                                  }}};
  EXPECT_EQ(key_labels(methods), "F2=Azzera");
  script().key(key::Down).type("k").key(key::F2).type("f").key(key::PgDn);
  EXPECT_TRUE(form_loop(form, methods));
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(b.as_text(), "k  ");  // stored before the action
  EXPECT_EQ(a.as_text(), "f  ");
}

// (3,10) is field 2's first cell; the "1" in field 0 is stored before the focus moves there.
TEST_F(FormTest, AClickOnAFieldsFirstCellMovesThereAndTypingFollows) {
  script().type("1").click(3, 10).type("3").key(key::PgDn);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(a.as_text(), "1  ");
  EXPECT_EQ(c.as_text(), "3  ");
}

// é is refused with one 4800 tone, while à is typed as the CP437 byte 0x85 in the first slot.
TEST_F(FormTest, OnlyItalianAccentsAreTyped) {
  script().type("é").type("à").key(key::PgDn);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(a.as_text(), "\x85  ");
  EXPECT_EQ(tones(), std::vector<Tone>{Tone(4800, 1)});
}

// Without editing, typing only sounds a tone, and F10 still returns true with nothing stored.
TEST_F(FormTest, NotEditableFormsStoreNothing) {
  form.editable = false;
  script().type("x").key(key::Down).key(key::F10);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(a.as_text(), "   ");
}

// Answer 2 confirms the paste prompt "Incollo:ab". The pasted keys fill "ab", and Alt+C then
// copies all three characters of the buffer.
TEST_F(FormTest, CopyAndPasteThroughTheClipboard) {
  answer = 2;
  script().clipboard("ab").key(key::AltV).key(key::AltC).key(key::PgDn);
  EXPECT_TRUE(form_loop(form, {}));
  EXPECT_EQ(a.as_text(), "ab ");
  EXPECT_EQ(alerts, (std::vector<std::string>{"Incollo:ab", "Copiato:ab "}));
  EXPECT_EQ(clipboard_writes(), std::vector<std::string>{"ab "});
}

}  // namespace
}  // namespace lib::get
