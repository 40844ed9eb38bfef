// The standard texts (table TEXT): model letters, prescriptions, faxes and
// memos with merge placeholders, kept in the order they were added, and
// their immediate print for a recipient typed in a dialog.
#pragma once

// The browse "GESTIONE TESTI STANDARD" over TEXT: F2 adds a text, F3
// deletes one, F6 prints it at once (TXT_PRT), F7 edits its body. True when
// left with F10 on a text, which is then current in TEXT (the picker of the
// letters of a quote); false with Esc, TEXT then back on the record current
// on entry, or with F10 on the empty row of an empty table.
bool TEXT();

// Prints the current text of TEXT through LETTERE after the dialog
// "DESTINATARIO", whose values are kept for the rest of the run and offered
// again. Printed however the dialog ends: the device menu is the last way
// out. Needs TEXT and CSETUP open.
void TXT_PRT();

namespace documents {
// Forgets the recipient dialog's kept values, as at the start of a run.
void reset_recipient_for_tests();
}  // namespace documents
