/* Standard output and the command line of the test hosts, on kernel32 alone. */
#ifndef KW_HOST_OUTPUT_H
#define KW_HOST_OUTPUT_H

static void Put(const char* text) {
  unsigned long length = 0, written = 0;
  while (text[length]) ++length;
  WriteFile(GetStdHandle(KW_STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static void PutNumber(size_t value, unsigned base) {
  char digits[24];
  int at = (int)sizeof digits - 1;
  digits[at] = '\0';
  do {
    digits[--at] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value > 0);
  Put(digits + at);
}

/* Argument Index (1 for the first) of the command line, quotes taken off; "" when it has fewer. */
static const wchar_t* Argument(int Index) {
  static wchar_t argument[1024];
  const wchar_t* line = GetCommandLineW();
  int at = 0, skipped;
  for (skipped = 0; skipped <= Index && *line; ++skipped) {
    const int quoted = *line == L'"';
    at = 0;
    if (quoted) ++line;
    while (*line && (quoted ? *line != L'"' : *line != L' ' && *line != L'\t')) {
      if (at < 1023) argument[at++] = *line;
      ++line;
    }
    if (quoted && *line) ++line;
    while (*line == L' ' || *line == L'\t') ++line;
  }
  argument[skipped > Index ? at : 0] = L'\0';
  return argument;
}

#endif
