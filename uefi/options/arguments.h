// The syntax of the command line: words, values and comma lists.
#pragma once

/// Splits the word at `args` in place into a name and, behind its first '=', a value (else null).
/// White space between double quotes belongs to the word; quotes around the word or its value are
/// dropped. Returns the next word, or the end of the text.
char* next_command_line_arg(char* args, char*& name, char*& value);

bool option_starts_with(const char* text, const char* word);

/// Moves `text` behind `word` if it begins with it.
bool take_prefix(const char*& text, const char* word);

inline bool is_end_of_item(const char* text) { return *text == ',' || *text == '\0'; }

/// Whether the item of a comma list that begins at `item` is `word`, whole.
bool item_is(const char* item, const char* word);

/// The item behind the next comma, or the end of the list.
const char* next_item(const char* item);

bool option_list_contains(const char* list, const char* word);
