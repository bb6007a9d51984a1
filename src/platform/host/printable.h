// Text the program prints for a person (reason lines, the listing, the
// check's verdict, the overwrite questions), made safe to reach a
// terminal: nothing in a name can move the cursor, hide text or pass for
// a line of the program's own. The one form, as ls writes names at a
// terminal and as bash reads them back: each character the locale can
// show stays as it is (in the locale's character set); each run of the
// others is written as bash's ANSI-C quoting, $'...', with \a \b \t \n \v
// \f \r for those controls and \ooo (three octal digits) for every other
// byte: control characters (C0, DEL, C1), characters that reorder or hide
// text (U+200B-U+200F, U+2028-U+202E, U+2060-U+2069, U+FEFF), bytes that
// are not UTF-8 and characters the locale's character set lacks. A "$'"
// of the text itself is written $'$\'' so that it never starts a quoting.
// The text is taken as UTF-8 (host names); DOS text that is ASCII passes
// unchanged.
#pragma once
#include <string>
#include <string_view>

std::string printable(std::string_view text);
// The same for a given character set (the locale's CODESET name).
std::string printable_in(std::string_view text, const std::string& codeset);

// The character set name of the user's locale (its LC_CTYPE category, from
// LC_ALL, LC_CTYPE or LANG; the name's part after the dot when the locale
// is not installed), without changing the program's own locale.
std::string locale_codeset();
// A character set name in one spelling: capitals, no "-", "_" or blank
// ("utf-8" and "UTF8" are both "UTF8").
std::string normalized_codeset(const std::string& codeset);
