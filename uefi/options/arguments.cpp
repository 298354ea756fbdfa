#include "uefi/options/arguments.h"

#include <cstring>

#include "lib/character_class.h"

char* next_command_line_arg(char* args, char*& name, char*& value) {
  bool in_quotes = *args == '"';
  bool drop_closing_quote = in_quotes;
  name = args + in_quotes;

  char* equals = nullptr;
  char* end = name;
  for (; *end != '\0' && (in_quotes || !is_white_space(*end)); ++end) {
    if (*end == '=' && equals == nullptr && end != name) equals = end;
    if (*end == '"') in_quotes = !in_quotes;
  }

  value = nullptr;
  if (equals != nullptr) {
    *equals = '\0';
    value = equals + 1;
    if (*value == '"') {
      ++value;
      drop_closing_quote = true;
    }
  }
  if (drop_closing_quote && end != name && end[-1] == '"') end[-1] = '\0';

  if (*end != '\0') *end++ = '\0';
  return skip_white_space(end);
}

bool option_starts_with(const char* text, const char* word) {
  return strncmp(text, word, strlen(word)) == 0;
}

bool take_prefix(const char*& text, const char* word) {
  if (!option_starts_with(text, word)) return false;
  text += strlen(word);
  return true;
}

bool item_is(const char* item, const char* word) {
  return take_prefix(item, word) && is_end_of_item(item);
}

const char* next_item(const char* item) {
  while (!is_end_of_item(item)) ++item;
  return *item == ',' ? item + 1 : item;
}

bool option_list_contains(const char* list, const char* word) {
  for (; *list != '\0'; list = next_item(list)) {
    if (item_is(list, word)) return true;
  }
  return false;
}
