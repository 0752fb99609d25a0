/* What every host of the C interface does, whatever compiler built it: in the folder named by
 * its first argument it writes 1,000 entries to a text and to an XML log, alternating the
 * UTF-8 and UTF-16 functions, then makes each call of the bad-input table and prints one line
 * per call: its name, its status and kwlog_last_error(). The test compares the files and the
 * lines of all hosts. Written in the common part of C99 and C++, so that a C++ host compiles
 * it too. */
#include <kwlog/kwlogc.h>

#include "HostSystem.h"
#include "Output.h"

enum { EntryCount = 1000 };

/* "entry 0042 ä€" and a line end, in UTF-8 and in UTF-16. */
static const char* Value8(int number) {
  /* One static buffer is rewritten in place, so a returned pointer holds its text only until the
     next call. Indices 6 to 9 are the four zeros after "entry "; number 42 puts '0', '0', '4', '2'
     there. */
  static char value[] = "entry 0000 \xC3\xA4\xE2\x82\xAC\r\n";
  value[6] = (char)('0' + number / 1000 % 10);
  value[7] = (char)('0' + number / 100 % 10);
  value[8] = (char)('0' + number / 10 % 10);
  value[9] = (char)('0' + number % 10);
  return value;
}

/* The digits sit at the same indices as in Value8, because the text before them is ASCII and takes
   one unit per character in either encoding. The buffer is static here too. */
static const wchar_t* Value16(int number) {
  static wchar_t value[] = L"entry 0000 \u00E4\u20AC\r\n";
  value[6] = (wchar_t)(L'0' + number / 1000 % 10);
  value[7] = (wchar_t)(L'0' + number / 100 % 10);
  value[8] = (wchar_t)(L'0' + number / 10 % 10);
  value[9] = (wchar_t)(L'0' + number % 10);
  return value;
}

/* Odd numbers go through the UTF-8 function and even ones through the UTF-16 function, so each
   writes 500 entries to the same log. A failed write is counted and the loop goes on. */
static void WriteEntries(const char* path, int format) {
  kwlog_log* log = NULL;
  int failed = 0, number;
  int status = kwlog_log_open(path, format, &log);
  /* The status does not change inside the loop, so testing it here only keeps the loop from
     starting on a log that did not open. */
  for (number = 1; status == KWLOG_OK && number <= EntryCount; ++number) {
    const int result = number % 2 ? kwlog_log_write(log, "entry", Value8(number))
                                  : kwlog_log_writew(log, L"entry", Value16(number));
    if (result != KWLOG_OK) ++failed;
  }
  /* The status of closing replaces that of a successful open, so the one number printed covers
     both. After a failed open nothing is closed and the open's status is printed. */
  if (status == KWLOG_OK) status = kwlog_log_close(log);
  Put("entries ");
  Put(path);
  Put(" open/close ");
  PutNumber((unsigned)status, 10);
  Put(" failed writes ");
  PutNumber((unsigned)failed, 10);
  Put("\n");
}

/* An open log that no case writes to, and a log that was open once. */
static kwlog_log* Open;
/* RunCases leaves the old handle value here after closing the log, because the closed-log cases
   need to pass exactly that value. */
static kwlog_log* Closed;

/* The base that the install cases start from. It is returned by value, so a case changes its own
   copy and nothing carries over to the next one. Fields not set here are zero. */
static kwlog_crash_config ValidConfig(void) {
  kwlog_crash_config config;
  unsigned char* bytes = (unsigned char*)&config;
  size_t i;
  for (i = 0; i < sizeof config; ++i) bytes[i] = 0;
  config.size = sizeof config;
  config.log_path = "crash.log";
  return config;
}

/* The size given here replaces the one from ValidConfig, so a case that is about another field has
   to pass sizeof(kwlog_crash_config) itself. */
static int InstallWith(unsigned size, int format, int minidump, int dialog) {
  kwlog_crash_config config = ValidConfig();
  config.size = size;
  config.format = format;
  config.minidump = minidump;
  config.dialog = dialog;
  return kwlog_crash_install(&config);
}

static int InstallLogPath(const char* path) {
  kwlog_crash_config config = ValidConfig();
  config.log_path = path;
  return kwlog_crash_install(&config);
}

/* Field 0 sets the map file, 1 the map search path and 2 the upload address. Another number would
   install the base configuration unchanged. */
static int InstallText(int field, const char* text) {
  kwlog_crash_config config = ValidConfig();
  if (field == 0) config.map_file = text;
  if (field == 1) config.map_search_path = text;
  if (field == 2) config.upload_url = text;
  return kwlog_crash_install(&config);
}

static int InstallFlags(unsigned sections, int catch_all) {
  kwlog_crash_config config = ValidConfig();
  config.sections = sections;
  config.catch_all = catch_all;
  return kwlog_crash_install(&config);
}

/* Hands over a valid out pointer, so that the path and the format are all that differs between the
   cases built on it. */
static int OpenPath(const char* path, int format) {
  kwlog_log* log = NULL;
  return kwlog_log_open(path, format, &log);
}

static int OpenPathW(const wchar_t* path, int format) {
  kwlog_log* log = NULL;
  return kwlog_log_openw(path, format, &log);
}

/* Returns the status of the open, or that of the write when the open succeeded. The status of the
   close is dropped. */
static int WriteToMissingFolder(void) {
  kwlog_log* log = NULL;
  int status = kwlog_log_open("no such folder\\entries.log", KWLOG_TEXT, &log);
  if (status == KWLOG_OK) status = kwlog_log_write(log, "entry", "lost");
  kwlog_log_close(log);
  return status;
}

static int OpenNullOut(void) { return kwlog_log_open("x.log", KWLOG_TEXT, NULL); }
static int OpenNullPath(void) { return OpenPath(NULL, KWLOG_TEXT); }
static int OpenEmptyPath(void) { return OpenPath("", KWLOG_TEXT); }
static int OpenFormat2(void) { return OpenPath("x.log", 2); }
static int OpenFormatMinus1(void) { return OpenPath("x.log", -1); }
/* The byte FF occurs nowhere in valid UTF-8. */
static int OpenBadByte(void) { return OpenPath("log\xFF.log", KWLOG_TEXT); }
/* C0 AF is an overlong form: its payload bits give 2F, the slash, which must be written as one
   byte. */
static int OpenOverlong(void) { return OpenPath("\xC0\xAF.log", KWLOG_TEXT); }
/* ED A0 80 has the three-byte shape but decodes to D800, a surrogate, which UTF-8 excludes. */
static int OpenSurrogate(void) { return OpenPath("\xED\xA0\x80.log", KWLOG_TEXT); }
/* F4 90 80 80 decodes to 110000 hex, one past the last code point 10FFFF. */
static int OpenAboveMax(void) { return OpenPath("\xF4\x90\x80\x80.log", KWLOG_TEXT); }
/* E2 announces three bytes, but the string ends after the second. */
static int OpenCutShort(void) { return OpenPath("log\xE2\x82", KWLOG_TEXT); }
static int OpenwNullPath(void) { return OpenPathW(NULL, KWLOG_XML); }
static int OpenwFormat5(void) { return OpenPathW(L"x.xml", 5); }
static int OpenwLoneSurrogate(void) {
  static const wchar_t path[] = {'l', 'o', 'g', 0xD800, '.', 'x', 'm', 'l', 0};
  return OpenPathW(path, KWLOG_XML);
}
static int WriteNullLog(void) { return kwlog_log_write(NULL, "entry", "value"); }
static int WriteClosedLog(void) { return kwlog_log_write(Closed, "entry", "value"); }
/* An address that no open call returned, unlike the closed log, whose handle was once valid. */
static int WriteMadeUpLog(void) { return kwlog_log_write((kwlog_log*)(size_t)0x7654321, "e", "v"); }
static int WriteNullName(void) { return kwlog_log_write(Open, NULL, "value"); }
static int WriteNullValue(void) { return kwlog_log_write(Open, "entry", NULL); }
/* 80 is a continuation byte with no lead byte before it. */
static int WriteBadValue(void) { return kwlog_log_write(Open, "entry", "abc\x80"); }
/* E2 needs a continuation byte from 80 to BF next, and 28 is a plain parenthesis. */
static int WriteBadName(void) { return kwlog_log_write(Open, "\xE2\x28\xA1", "value"); }
static int WritewNullLog(void) { return kwlog_log_writew(NULL, L"entry", L"value"); }
static int WritewNullName(void) { return kwlog_log_writew(Open, NULL, L"value"); }
static int WritewNullValue(void) { return kwlog_log_writew(Open, L"entry", NULL); }
static int WritewLowSurrogate(void) {
  static const wchar_t value[] = {0xDC00, 'x', 0};
  return kwlog_log_writew(Open, L"entry", value);
}
/* Both halves of a pair are present but the low one comes first; UTF-16 wants D800 to DBFF before
   DC00 to DFFF. */
static int WritewReversedPair(void) {
  static const wchar_t value[] = {'a', 0xDC00, 0xD800, 0};
  return kwlog_log_writew(Open, L"entry", value);
}
static int WriteEmptyValue(void) { return kwlog_log_write(Open, "entry", ""); }
static int RolloverNullLog(void) { return kwlog_log_set_rollover(NULL, 65536, 5); }
static int RolloverClosedLog(void) { return kwlog_log_set_rollover(Closed, 65536, 5); }
static int RolloverOpenLog(void) { return kwlog_log_set_rollover(Open, 65536, 5); }
static int RolloverSizeSmall(void) { return kwlog_log_set_rollover(Open, 1000, 5); }
/* ~0ULL is the largest unsigned long long, with all bits set. */
static int RolloverSizeHuge(void) { return kwlog_log_set_rollover(Open, ~0ULL, 5); }
static int RolloverFiles0(void) { return kwlog_log_set_rollover(Open, 65536, 0); }
/* Differs from the other rollover cases in both numbers: the size is 0 as well as the file count
   being 100. */
static int RolloverFiles100(void) { return kwlog_log_set_rollover(Open, 0, 100); }
static int CloseNull(void) { return kwlog_log_close(NULL); }
static int CloseClosed(void) { return kwlog_log_close(Closed); }
static int InstallNull(void) { return kwlog_crash_install(NULL); }
static int InstallSize0(void) { return InstallWith(0, KWLOG_TEXT, 0, 0); }
static int InstallSizeSmall(void) { return InstallWith(sizeof(kwlog_crash_config) - 8, 0, 0, 0); }
/* Only the number in the size field grows; the structure behind the pointer keeps its real length. */
static int InstallSizeLarge(void) { return InstallWith(sizeof(kwlog_crash_config) + 8, 0, 0, 0); }
static int InstallNullLogPath(void) { return InstallLogPath(NULL); }
static int InstallEmptyLogPath(void) { return InstallLogPath(""); }
/* C3 opens a two-byte sequence, and the full stop after it cannot continue one. */
static int InstallBadLogPath(void) { return InstallLogPath("crash\xC3.log"); }
static int InstallFormat3(void) { return InstallWith(sizeof(kwlog_crash_config), 3, 0, 0); }
static int InstallMinidump3(void) { return InstallWith(sizeof(kwlog_crash_config), 0, 3, 0); }
static int InstallDialogMinus1(void) { return InstallWith(sizeof(kwlog_crash_config), 0, 0, -1); }
static int InstallSectionsBeyond(void) { return InstallFlags(1u << 20, 0); }
/* F8 cannot start a sequence in UTF-8, where lead bytes end at F4. */
static int InstallBadMapFile(void) { return InstallText(0, "host\xF8.map"); }
static int InstallEveryCapability(void) {
  kwlog_crash_config config = ValidConfig();
  config.catch_all = 1;
  config.minidump = 2;
  config.map_search_path = "maps;more maps";
  return kwlog_crash_install(&config);
}
static int InstallUploadWith(const char* url, int dialog) {
  kwlog_crash_config config = ValidConfig();
  config.upload_url = url;
  config.dialog = dialog;
  return kwlog_crash_install(&config);
}
/* The dialog stays 0 here, while the two cases below ask for dialog 2. So this one varies the
   dialog and the ftp one varies the scheme. */
static int InstallUpload(void) { return InstallText(2, "https://localhost/submit"); }
static int InstallUploadFtp(void) { return InstallUploadWith("ftp://localhost/", 2); }
static int InstallUploadDialog(void) { return InstallUploadWith("http://localhost:9/submit", 2); }
/* Serves five entries of the table. What each of them tests is the state that the entries before
   it left behind. */
static int UninstallNone(void) { return kwlog_crash_uninstall(); }
/* Sets nothing beyond ValidConfig. The table calls it twice in a row, the second time as the case
   of installing again without an uninstall in between. */
static int InstallLoopOnly(void) { return InstallFlags(0, 0); }

/* The call takes no arguments, so each case is a small function that fixes its own and returns the
   status to print. */
typedef struct {
  const char* Name;
  int (*Call)(void);
} TCase;

/* In this order: some cases need what an earlier one did (installed, uninstalled). */
static const TCase Cases[] = {
    {"open_null_out", OpenNullOut},
    {"open_null_path", OpenNullPath},
    {"open_empty_path", OpenEmptyPath},
    {"open_format_2", OpenFormat2},
    {"open_format_minus_1", OpenFormatMinus1},
    {"open_bad_byte", OpenBadByte},
    {"open_overlong", OpenOverlong},
    {"open_surrogate", OpenSurrogate},
    {"open_above_max", OpenAboveMax},
    {"open_cut_short", OpenCutShort},
    {"openw_null_path", OpenwNullPath},
    {"openw_format_5", OpenwFormat5},
    {"openw_lone_surrogate", OpenwLoneSurrogate},
    {"write_null_log", WriteNullLog},
    {"write_closed_log", WriteClosedLog},
    {"write_made_up_log", WriteMadeUpLog},
    {"write_null_name", WriteNullName},
    {"write_null_value", WriteNullValue},
    {"write_bad_value", WriteBadValue},
    {"write_bad_name", WriteBadName},
    {"writew_null_log", WritewNullLog},
    {"writew_null_name", WritewNullName},
    {"writew_null_value", WritewNullValue},
    {"writew_low_surrogate", WritewLowSurrogate},
    {"writew_reversed_pair", WritewReversedPair},
    {"write_empty_value", WriteEmptyValue},
    {"write_missing_folder", WriteToMissingFolder},
    {"rollover_null_log", RolloverNullLog},
    {"rollover_closed_log", RolloverClosedLog},
    {"rollover_open_log", RolloverOpenLog},
    {"rollover_size_small", RolloverSizeSmall},
    {"rollover_size_huge", RolloverSizeHuge},
    {"rollover_files_0", RolloverFiles0},
    {"rollover_files_100", RolloverFiles100},
    {"close_null", CloseNull},
    {"close_closed", CloseClosed},
    {"install_null", InstallNull},
    {"install_size_0", InstallSize0},
    {"install_size_small", InstallSizeSmall},
    {"install_size_large", InstallSizeLarge},
    {"install_null_log_path", InstallNullLogPath},
    {"install_empty_log_path", InstallEmptyLogPath},
    {"install_bad_log_path", InstallBadLogPath},
    {"install_format_3", InstallFormat3},
    {"install_minidump_3", InstallMinidump3},
    {"install_dialog_minus_1", InstallDialogMinus1},
    {"install_sections_beyond", InstallSectionsBeyond},
    {"install_bad_map_file", InstallBadMapFile},
    {"install_upload", InstallUpload},
    {"install_upload_ftp", InstallUploadFtp},
    {"install_upload_dialog", InstallUploadDialog},
    {"uninstall_upload", UninstallNone},
    {"uninstall_none", UninstallNone},
    {"install_every_capability", InstallEveryCapability},
    {"uninstall_every_capability", UninstallNone},
    {"install_loop_only", InstallLoopOnly},
    {"install_twice", InstallLoopOnly},
    {"uninstall", UninstallNone},
    {"uninstall_twice", UninstallNone},
};

/* Both shared logs must be set up before the loop, since cases use them from the write group on.
   Their own statuses are not checked. */
static void RunCases(void) {
  size_t i;
  kwlog_log_open("untouched.log", KWLOG_TEXT, &Open);
  kwlog_log_open("closed.log", KWLOG_TEXT, &Closed);
  kwlog_log_close(Closed);
  for (i = 0; i < sizeof Cases / sizeof Cases[0]; ++i) {
    const int status = Cases[i].Call();
    Put(Cases[i].Name);
    Put(" ");
    PutNumber((unsigned)status, 10);
    Put(" ");
    /* The message is read before the next library call; Put and PutNumber use only kernel32.
       Success prints "-", so a message left from an earlier case does not show up in the line. */
    Put(status == KWLOG_OK ? "-" : kwlog_last_error());
    Put("\n");
  }
  kwlog_log_close(Open);
}

/* The folder must be entered first because the log paths are relative. The exit code is 0 whatever
   the cases returned: results are judged from the output and the files, and 2 means only that the
   folder could not be entered. */
int KwHostScenario(void) {
  if (!SetCurrentDirectoryW(Argument(1))) {
    Put("usage: host FOLDER (an existing folder for the logs)\n");
    return 2;
  }
  Put("version ");
  Put(kwlog_version());
  Put("\n");
  WriteEntries("entries.log", KWLOG_TEXT);
  WriteEntries("entries.xml", KWLOG_XML);
  RunCases();
  return 0;
}
