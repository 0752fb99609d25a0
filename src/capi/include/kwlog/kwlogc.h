/* KwLog's C interface: log files and crash reporting for programs built by any compiler
 * (MSVC, clang-cl, mingw-w64) or written in any language that calls C functions.
 * Link KwLogC.lib and ship KwLogC.dll with the DLLs it needs (README, "The C interface").
 *
 * Every function that returns int returns KWLOG_OK (0) or one of the error codes below and,
 * on failure, leaves a message that kwlog_last_error() gives to the calling thread. No
 * function lets a C++ exception out. Text passes as UTF-8 (const char*) or, in the
 * functions ending in 'w', as UTF-16 (const wchar_t*); text that is not valid in its
 * encoding is refused, never altered. */
#ifndef KWLOG_KWLOGC_H
#define KWLOG_KWLOGC_H

#include <stddef.h> /* wchar_t */

#ifdef _WIN32
#define KWLOG_CALL __cdecl
#ifdef KWLOG_BUILDING_DLL
#define KWLOG_API __declspec(dllexport)
#else
#define KWLOG_API __declspec(dllimport)
#endif
#else
#define KWLOG_CALL
#define KWLOG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open log; made by kwlog_log_open, freed by kwlog_log_close. */
typedef struct kwlog_log kwlog_log;

/* Results of the int-returning functions. */
enum {
  KWLOG_OK = 0,
  KWLOG_ERROR_ARGUMENT = 1,    /* a NULL pointer, a value out of range, a wrong size */
  KWLOG_ERROR_ENCODING = 2,    /* text that is not valid UTF-8 or UTF-16 */
  KWLOG_ERROR_HANDLE = 3,      /* a log that is NULL, closed, or never was opened */
  KWLOG_ERROR_STATE = 4,       /* a call out of turn: installed twice, uninstalled twice */
  KWLOG_ERROR_FILE = 5,        /* the log file could not be opened or written */
  KWLOG_ERROR_UNAVAILABLE = 6, /* asks for a capability this build does not have */
  KWLOG_ERROR_MEMORY = 7,      /* out of memory */
  KWLOG_ERROR_INTERNAL = 8     /* any other failure; the message says what happened */
};

/* Log file formats. */
enum { KWLOG_TEXT = 0, KWLOG_XML = 1 };

/* Makes a log that appends to the file at path (absolute, or relative to the current folder;
 * the name is used as given, its extension too), in KWLOG_TEXT or KWLOG_XML format. The file
 * is created by the first write and opened and closed again by every write, under one lock
 * for the whole process; several logs may name one file. *out receives the log, or NULL when
 * the call fails. */
KWLOG_API int KWLOG_CALL kwlog_log_open(const char* path_utf8, int format, kwlog_log** out);
KWLOG_API int KWLOG_CALL kwlog_log_openw(const wchar_t* path, int format, kwlog_log** out);

/* Appends one entry: in a text log the value alone (no line end is added), in an XML log an
 * element named name holding the value, both written as given (markup is not escaped). An
 * empty value writes nothing. Any thread may write, also to one log at the same time. */
KWLOG_API int KWLOG_CALL kwlog_log_write(kwlog_log* log, const char* name_utf8,
                                         const char* value_utf8);
KWLOG_API int KWLOG_CALL kwlog_log_writew(kwlog_log* log, const wchar_t* name,
                                          const wchar_t* value);

/* Rolls the log over once an entry would take it past max_size bytes (0, the default:
 * never; otherwise at least 1024): the file becomes name.1.ext, older ones move up, and no
 * more than max_files (1 to 99, default 5) of them are kept; an entry larger than max_size
 * gets a file of its own. Values out of range return KWLOG_ERROR_ARGUMENT and change
 * nothing. It may be called while other threads write to the log: each write keeps to the
 * settings before or after the call, never to a mix. */
KWLOG_API int KWLOG_CALL kwlog_log_set_rollover(kwlog_log* log, unsigned long long max_size,
                                                int max_files);

/* Frees the log; a write that another thread has begun on it still ends. The log must not be
 * used afterwards (such calls return KWLOG_ERROR_HANDLE). */
KWLOG_API int KWLOG_CALL kwlog_log_close(kwlog_log* log);

/* Called with each crash report, before it is written to the log; user is config->user. */
typedef void(KWLOG_CALL* kwlog_report_fn)(const char* report_utf8, void* user);

/* How crash reporting is set up. Zero every field, then set size and what you need; a text
 * that may be NULL may be "" for the same meaning. */
typedef struct kwlog_crash_config {
  unsigned size;               /* sizeof(kwlog_crash_config) of the caller's header */
  const char* log_path;        /* UTF-8: the log that receives the reports */
  int format;                  /* KWLOG_TEXT or KWLOG_XML */
  unsigned sections;           /* bit n = report section of ordinal n; 0: the default set */
  const char* map_file;        /* the host's map file; NULL or "": the executable's name
                                  with the extension .map */
  const char* map_search_path; /* ';'-separated folders of other modules' maps (relative
                                  ones from the executable's folder), or NULL */
  int minidump;                /* 0 none, 1 normal, 2 with data: a .dmp file beside the log
                                  with every report */
  int catch_all;               /* non-zero: process-wide; 0: only what the platform's
                                  message loop reports */
  int dialog;                  /* 0 none, 1 standard, 2 the error dialog; shown for a crash
                                  of the main thread only, and only where there is a desktop */
  const char* upload_url;      /* http(s) address of a crash-collection server, or NULL;
                                  needs dialog 2, whose "Send report" asks the user first */
  kwlog_report_fn on_report;   /* or NULL */
  void* user;                  /* handed to on_report */
} kwlog_crash_config;

/* Makes the one exception logger of the process from config (which may go once the call has
 * returned). Fails with KWLOG_ERROR_STATE while one is installed. A build without a
 * capability that config asks for returns KWLOG_ERROR_UNAVAILABLE and installs nothing.
 *
 * With upload_url the error dialog offers "Send report": the user sees every file it sends
 * and agrees, and the report is queued under the user's local application data (a folder
 * named after the executable). A worker thread uploads the queue, at once or, for a crash
 * the process does not survive, from the next kwlog_crash_install with an upload_url.
 *
 * With catch_all it reports in any host, also one that runs no message loop of the platform
 * (its own window loop, a console program, a service): a hardware fault or a C++ exception
 * that no code catches, on any thread, is reported (a fault with the module and offset it
 * happened at, an exception of MSVC's runtime with the thrown type's name) before the
 * process ends as it would have without KwLog. Where the platform's application window
 * cannot be made (no desktop) the report is still written, and no dialog is shown. */
KWLOG_API int KWLOG_CALL kwlog_crash_install(const kwlog_crash_config* config);
/* Removes the exception logger; KWLOG_ERROR_STATE when none is installed. */
KWLOG_API int KWLOG_CALL kwlog_crash_uninstall(void);

/* UTF-8 message of the calling thread's last failure ("" before the first one). It stays
 * valid until the thread's next failing call. */
KWLOG_API const char* KWLOG_CALL kwlog_last_error(void);
/* The version of KwLogC.dll, "major.minor.patch". */
KWLOG_API const char* KWLOG_CALL kwlog_version(void);

#ifdef __cplusplus
}
#endif

#endif /* KWLOG_KWLOGC_H */
