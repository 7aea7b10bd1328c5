// Messages pass through the program's catalogue at the moment they are printed.
#pragma once

#include <libintl.h>

#define _(text) gettext(text)
// Marks a text for the catalogue where it is kept, translated later where it is printed.
#define N_(text) (text)

// Sets the locale of every category from the environment and makes the program's catalogue,
// looked for under /usr/share/locale whatever the install prefix, the current text domain.
void set_up_messages(const char* domain);
