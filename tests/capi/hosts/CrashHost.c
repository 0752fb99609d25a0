/* A host built by clang for the MSVC ABI that installs process-wide crash reporting in the
 * folder of its second argument and then does what its first says:
 *   null-write         a write through a null pointer; prints "fault-offset HEX" first, the
 *                      offset of the faulting function from the image base
 *   null-write-dialog  the same with the error dialog asked for: only where there is no
 *                      desktop to show it on (else the dialog waits for a click)
 *   cxx-throw          exception 0xE06D7363 with throw information laid out as MSVC lays it
 *                      out for `throw kwhost::HostError()`: RVAs from the image base on x64,
 *                      addresses on x86
 *   uninstall          removes crash reporting again, prints "uninstall STATUS", exits 0 when
 *                      that succeeded
 *   send-queued        installs with the error dialog and the upload address of the third
 *                      argument, waits up to 30 s for the queued report folder of the fourth
 *                      to go, prints "queue sent" or "queue kept", then uninstalls as above
 * on_report prints "on_report ran" with whether it got its user pointer back. When crash
 * reporting cannot be installed it prints "install STATUS MESSAGE" and exits with 3. */
#include <kwlog/kwlogc.h>

#include "HostSystem.h"
#include "Output.h"

/* The image's own base, which lld-link provides. */
extern char __ImageBase;

static int UserMarker;

static void KWLOG_CALL OnReport(const char* report, void* user) {
  Put("on_report ran, user ");
  Put(user == &UserMarker ? "ok" : "wrong");
  Put(report[0] ? ", report not empty\n" : ", report empty\n");
}

static int* volatile NullTarget;

__declspec(noinline) static void NullWrite(void) { *NullTarget = 42; }

/* The records MSVC emits for a throw, with their references as 32-bit fields. */
typedef struct {
  const void* VTable;
  void* Spare;
  char Name[32];
} TTypeDescriptor;

typedef struct {
  unsigned Properties;
  int Type;
  int MemberDisplacement, VBTableDisplacement, VBaseDisplacement;
  int Size;
  int CopyFunction;
} TCatchableType;

typedef struct {
  int Count;
  int Types[1];
} TCatchableTypeArray;

typedef struct {
  unsigned Attributes;
  int Unwind;
  int ForwardCompat;
  int CatchableTypes;
} TThrowInfo;

static TTypeDescriptor HostErrorDescriptor = {0, 0, ".?AVHostError@kwhost@@"};
static TCatchableType HostErrorCatchable;
static TCatchableTypeArray HostErrorTypes;
static TThrowInfo HostErrorThrow;
static struct { int Code; } HostErrorObject = {7};

static int Reference(const void* target) {
#ifdef _WIN64
  return (int)((const char*)target - &__ImageBase);
#else
  return (int)(size_t)target;
#endif
}

static void ThrowHostError(void) {
  size_t args[4];
  HostErrorCatchable.Type = Reference(&HostErrorDescriptor);
  HostErrorCatchable.Size = (int)sizeof HostErrorObject;
  HostErrorCatchable.VBTableDisplacement = -1;
  HostErrorTypes.Count = 1;
  HostErrorTypes.Types[0] = Reference(&HostErrorCatchable);
  HostErrorThrow.CatchableTypes = Reference(&HostErrorTypes);
  args[0] = 0x19930520;
  args[1] = (size_t)&HostErrorObject;
  args[2] = (size_t)&HostErrorThrow;
  args[3] = (size_t)&__ImageBase;
  RaiseException(0xE06D7363, 1, sizeof(void*) == 8 ? 4 : 3, args);
}

static int Same(const wchar_t* a, const wchar_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

static void PutStatus(const char* call, int status) {
  Put(call);
  Put(" ");
  PutNumber((unsigned)status, 10);
  Put(" ");
  Put(status == KWLOG_OK ? "-" : kwlog_last_error());
  Put("\n");
}

static void Crash(void) {
  if (Same(Argument(1), L"null-write") || Same(Argument(1), L"null-write-dialog")) {
    Put("fault-offset ");
    PutNumber((size_t)&NullWrite - (size_t)&__ImageBase, 16);
    Put("\n");
    NullWrite();
  } else if (Same(Argument(1), L"cxx-throw")) {
    ThrowHostError();
  }
}

/* The upload address of the third argument, which the tests give in ASCII. */
static const char* UploadUrl(void) {
  static char url[256];
  const wchar_t* wide = Argument(3);
  size_t i;
  for (i = 0; wide[i] && i + 1 < sizeof url; ++i) url[i] = (char)wide[i];
  url[i] = '\0';
  return url;
}

static void WaitForQueuedReport(void) {
  int tick;
  for (tick = 0; tick < 300; ++tick) {
    if (GetFileAttributesW(Argument(4)) == 0xFFFFFFFFul) {
      Put("queue sent\n");
      return;
    }
    Sleep(100);
  }
  Put("queue kept\n");
}

int KwHostScenario(void) {
  kwlog_crash_config config;
  unsigned char* bytes = (unsigned char*)&config;
  size_t i;
  int status;
  const int sendQueued = Same(Argument(1), L"send-queued");
  if (!SetCurrentDirectoryW(Argument(2))) return 2;
  for (i = 0; i < sizeof config; ++i) bytes[i] = 0;
  config.size = sizeof config;
  config.log_path = "crash.log";
  config.sections = 951u | 1u << 3; /* the default sections and the class name */
  config.catch_all = 1;
  config.on_report = OnReport;
  config.user = &UserMarker;
  config.dialog = Same(Argument(1), L"null-write-dialog") || sendQueued ? 2 : 0;
  if (sendQueued) config.upload_url = UploadUrl();
  status = kwlog_crash_install(&config);
  PutStatus("install", status);
  if (status != KWLOG_OK) return 3;
  if (sendQueued) WaitForQueuedReport();
  if (sendQueued || Same(Argument(1), L"uninstall")) {
    status = kwlog_crash_uninstall();
    PutStatus("uninstall", status);
    return status == KWLOG_OK ? 0 : 4;
  }
  Crash();
  Put("survived\n");
  return 1;
}
