// The data-entry form's own field loop: key methods with footer labels, an
// idle action after every change of focus, a read-only mode, mouse clicks
// on fields, copy and paste, and a question before changes are abandoned.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/get/read.h"

namespace lib::get {

struct Form;

// A key of the form's key-method list: its footer label and its action,
// called with the form and the current field (0-based); true sends the
// focus back to the first field.
struct KeyMethod {
  int key = 0;
  std::string label;
  std::function<bool(Form&, int)> action;
};

// What the loop needs from the window layer: the message box and the
// footer of the form's window.
struct FormUi {
  std::function<int(const std::string&, const std::vector<std::string>&)> alert;
  std::function<void(const std::string&)> set_footer;
};

struct Form {
  GetList fields;                   // element 2
  bool editable = true;             // element 5
  std::function<bool(Form&)> idle;  // element 8
  FormUi ui;
};

// The labels of the key methods, one blank between them.
std::string key_labels(const std::vector<KeyMethod>& methods);

// Runs the form; true when it was left to be saved, false when abandoned.
// A field is stored only when its VALID accepts it (and a date is real).
bool form_loop(Form& form, const std::vector<KeyMethod>& methods);

}  // namespace lib::get
