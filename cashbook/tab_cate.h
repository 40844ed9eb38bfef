// The categories table CATE: its editor, and the category picker of the
// movements screen.
#pragma once

#include <functional>

// "NON ATTIVA" and false without the cash book. Without a type (or with 0)
// all categories from the current CATE record (the first when CATE stands
// past its end); with a type only its categories, from the first. False when
// left with Esc, or with F10 on the empty row; otherwise CATE stays on the
// category last highlighted. CATE's order is given back; the caller's work
// area stays selected.
bool TAB_CATE(long trif = 0);

// The movements screen of one category, opened by Ctrl+F1; the movements
// module sets it. Unset, Ctrl+F1 only sounds the refusal tone.
std::function<void(long crif)>& category_movements_screen();
