/*
 * Throws exceptions of the library and of other kinds, and checks what can be learned about them
 * while they are handled. The small Raise functions each hold one throw, so Near can tell whether
 * a reported address lies in the right one. Foreign exceptions are wrapped in EForeignException,
 * which must give their type, text and origin. The remaining tests cover the standard description
 * text, errors of Windows calls and a memory fault turned into an exception.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

using namespace kwlog::vcl;

namespace {

// Must not be inlined: the throw has to stay within this function's own code for its address to be
// compared with the function's start.
__attribute__((noinline)) void RaiseConvert() { throw EConvertError(L"Bad value"); }

// Accepts addresses after the entry point and less than 128 bytes beyond it. For a function at
// 0x1000 that is 0x1001 to 0x107F, so the Raise functions have to stay short.
bool Near(void* address, void (*fn)()) {
  auto a = reinterpret_cast<std::uintptr_t>(address);
  auto f = reinterpret_cast<std::uintptr_t>(fn);
  return a > f && a < f + 128;
}

// Gets no reference to the exception, which shows that code called from a handler can find it by
// itself.
Exception* ObjectSeenFromACallee() { return ExceptObject(); }

// Has no base class and no text, so its wrapper can report a type name but must leave the message
// empty.
struct TOwnError {
  int Code = 7;
};

__attribute__((noinline)) void RaiseRuntime() { throw std::runtime_error("not ours"); }
__attribute__((noinline)) void RaiseBadAlloc() { throw std::bad_alloc(); }
__attribute__((noinline)) void RaiseOwn() { throw TOwnError{}; }
__attribute__((noinline)) void RaiseInt() { throw 42; }
__attribute__((noinline)) void RaiseText() { throw "plain text"; }
__attribute__((noinline)) void RaiseString() { throw std::string("string text"); }

// Calls ExceptionErrorMessage with a buffer of a given size and returns the text written. With
// size 0 the whole one-character buffer is returned instead, so a changed '#' would reveal a write
// that was not allowed.
String Describe(Exception* e, void* address, int size) {
  std::wstring buf(static_cast<size_t>(size > 0 ? size : 1), L'#');
  int n = ExceptionErrorMessage(e, address, buf.data(), size);
  // The returned length does not count the terminating null, so it must be smaller than the size.
  // For size 0 it has to be 0.
  EXPECT_LT(n, size > 0 ? size : 1);
  return size > 0 ? buf.substr(0, static_cast<size_t>(n)) : buf;
}

}  // namespace

// Exceptions have to be copyable, since throwing an existing object throws a copy of it.
static_assert(std::is_copy_constructible_v<EAccessViolation>);
// Lets a handler for EOSError catch EWin32Error too.
static_assert(std::is_base_of_v<EOSError, EWin32Error>);

TEST(Exceptions, RaiseAddressIsTheThrowSite) {
  try {
    RaiseConvert();
  } catch (EConvertError& e) {
    EXPECT_TRUE(Near(e.RaiseAddress(), &RaiseConvert));
    EXPECT_EQ(ExceptAddr(), e.RaiseAddress());
  }
}

TEST(Exceptions, FixedRaiseAddressSurvivesARethrowOfACopy) {
  EConvertError kept(L"kept");
  try {
    RaiseConvert();
  } catch (EConvertError& e) {
    // The assignment brings the raise address of the caught exception along; FixRaiseAddress then
    // replaces it with a value that no real throw could have.
    kept = e;
  }
  kept.FixRaiseAddress(reinterpret_cast<void*>(0x1234));
  try {
    // Throws a copy from a new place. The copy has to keep 0x1234 and must not take on the address
    // of this line.
    throw kept;
  } catch (Exception& e) {
    EXPECT_EQ(e.RaiseAddress(), reinterpret_cast<void*>(0x1234));
  }
}

TEST(Exceptions, ExceptObjectIsTheExceptionBeingHandled) {
  EXPECT_EQ(ExceptObject(), nullptr);
  EXPECT_EQ(ExceptAddr(), nullptr);
  try {
    throw EListError(L"outer");
  } catch (EListError& outer) {
    // Compares addresses, not contents: the result must be the very object the handler refers to.
    EXPECT_EQ(ExceptObject(), &outer);
    EXPECT_EQ(ObjectSeenFromACallee(), &outer);
    try {
      RaiseConvert();
    } catch (Exception& inner) {
      EXPECT_EQ(ExceptObject(), &inner);
      EXPECT_TRUE(Near(ExceptAddr(), &RaiseConvert));
    }
    // When the inner handler ends, the outer exception becomes the current one again, together
    // with its own address.
    EXPECT_EQ(ExceptObject(), &outer);
    EXPECT_EQ(ExceptAddr(), outer.RaiseAddress());
  }
  EXPECT_EQ(ExceptObject(), nullptr);
  try {
    RaiseRuntime();
  } catch (...) {
    // A foreign exception has no Exception object to return, yet the address of its throw is still
    // known.
    EXPECT_EQ(ExceptObject(), nullptr);
    EXPECT_TRUE(Near(ExceptAddr(), &RaiseRuntime));
  }
}

// Each thrown type with the class name, message and throw site its wrapper reports.
TEST(Exceptions, ForeignExceptionsCarryTheirTypeTextAndThrowSite) {
  // Text comes from what(), a thrown string or a character pointer. Types that offer none of
  // these, such as int, give an empty message.
  const struct {
    void (*Raise)();
    const wchar_t* ClassName;
    const wchar_t* Message;
  } cases[] = {
      {&RaiseRuntime, L"std::runtime_error", L"not ours"},
      {&RaiseBadAlloc, L"std::bad_alloc", L"std::bad_alloc"},
      {&RaiseOwn, L"(anonymous namespace)::TOwnError", L""},
      {&RaiseInt, L"int", L""},
      {&RaiseText, L"char const*", L"plain text"},
      {&RaiseString,
       L"std::__cxx11::basic_string<char, std::char_traits<char>, "
       L"std::allocator<char> >",
       L"string text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.ClassName));
    try {
      c.Raise();
    } catch (...) {
      // Built inside the handler, because current_exception is null once the handler has been
      // left.
      EForeignException e(std::current_exception());
      EXPECT_STREQ(e.ClassName(), c.ClassName);
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_TRUE(Near(e.RaiseAddress(), c.Raise));
      ASSERT_FALSE(e.StackTrace().empty());
      // The first entry of the trace lies one byte after the raise address: an entry of 0x1051
      // goes with a raise address of 0x1050. The assertion above makes sure that there is an
      // entry.
      EXPECT_EQ(e.StackTrace()[0], static_cast<char*>(e.RaiseAddress()) + 1);
      // The wrapper refers to the original thrown object and does not hold a copy.
      EXPECT_EQ(ThrownObject(e.Thrown()), ThrownObject(std::current_exception()));
    }
  }
}

// An exception thrown and caught while another travels does not hide the outer one's
// record, and a record is found from any thread.
TEST(Exceptions, ThrowRecordsOfNestedThrowsAndOtherThreads) {
  try {
    RaiseRuntime();
  } catch (...) {
    try {
      RaiseInt();
    } catch (...) {
    }
    // The inner int has come and gone by now, so the current exception is the runtime_error again
    // and its throw record must still be found.
    EForeignException outer(std::current_exception());
    EXPECT_TRUE(Near(outer.RaiseAddress(), &RaiseRuntime));
  }
  // Keeps the exception alive after the thread that threw it has ended. Joining first makes sure
  // that the pointer is set before it is used.
  std::exception_ptr fromThread;
  std::thread([&] {
    try {
      RaiseOwn();
    } catch (...) {
      fromThread = std::current_exception();
    }
  }).join();
  EForeignException handedOver(fromThread);
  EXPECT_STREQ(handedOver.ClassName(), L"(anonymous namespace)::TOwnError");
  EXPECT_TRUE(Near(handedOver.RaiseAddress(), &RaiseOwn));
}

TEST(Exceptions, StandardDescriptionNamesClassModuleAndOffset) {
  EConvertError e(L"Bad value");
  void* address = reinterpret_cast<void*>(&RaiseConvert);
  // The description gives the distance from the module's load address, so the expected text does
  // not depend on where the module was loaded.
  auto offset = reinterpret_cast<std::uintptr_t>(address) -
                reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  // The offset is padded to the width of a pointer: 8 hexadecimal digits in a 32-bit build and 16
  // in a 64-bit one.
  const String head = L"Exception EConvertError in module test_rtl_exceptions.exe at " +
                      IntToHex(offset, sizeof(void*) * 2) + L".\r\n";
  // A period is added to a message that lacks one, is not doubled after "Ends here.", and is left
  // out when the message is empty.
  EXPECT_EQ(Describe(&e, address, 1024), head + L"Bad value.");
  EConvertError dotted(L"Ends here.");
  EXPECT_EQ(Describe(&dotted, address, 1024), head + L"Ends here.");
  EConvertError empty(L"");
  EXPECT_EQ(Describe(&empty, address, 1024), head);
  // Cut to Size - 1 characters.
  EXPECT_EQ(Describe(&e, address, 10), L"Exception");
  EXPECT_EQ(Describe(&e, address, 1), L"");
  EXPECT_EQ(Describe(&e, address, 0), L"#");
}

TEST(Exceptions, DescriptionOfAnAddressOutsideAnyModule) {
  EAbort e(L"x");
  // An address that belongs to no module is reported under the name of the executable with offset
  // 0.
  EXPECT_EQ(Describe(&e, nullptr, 1024), L"Exception EAbort in module test_rtl_exceptions.exe at " +
                                             IntToHex(0, sizeof(void*) * 2) + L".\r\nx.");
}

TEST(Exceptions, RaiseLastWin32ErrorCarriesCodeAndSystemText) {
  const String missing = L"C:\\no\\such\\folder\\file.txt";
  HANDLE h = CreateFileW(missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_EQ(h, INVALID_HANDLE_VALUE);
  // Read straight after the failed call, before another call can replace the code. Reading does
  // not clear it, so RaiseLastWin32Error still sees the same one.
  const DWORD code = GetLastError();
  try {
    RaiseLastWin32Error();
    FAIL() << "returned";
  } catch (EWin32Error& e) {
    EXPECT_EQ(e.ErrorCode(), code);
    EXPECT_EQ(e.Message(),
              Format(L"System Error.  Code: %d.\r\n%s", {code, SysErrorMessage(code)}));
    const String text = SysErrorMessage(code);
    // Needed before back(), which must not be called on an empty string. The system text has to
    // come without its final period and line break.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), L'.');
    EXPECT_NE(text.back(), L'\n');
    EXPECT_STREQ(e.ClassName(), L"EWin32Error");
  }
  // With no error code set, the call must still raise, but with a general message.
  SetLastError(ERROR_SUCCESS);
  try {
    RaiseLastWin32Error();
    FAIL() << "returned without an error code";
  } catch (EOSError& e) {
    EXPECT_EQ(e.Message(), L"A call to an OS function failed");
  }
}

namespace {

// The pointer itself is volatile, so the compiler has to load it and cannot assume that it is null
// and drop the faulting read.
int* volatile gNowhere = nullptr;
volatile int gSink = 0;

}  // namespace

// This executable refers to nothing of the fault handler, which must be there all the same.
TEST(Exceptions, FaultsArriveAsExceptionsInEveryExecutable) {
  EXPECT_THROW(gSink = *gNowhere, EAccessViolation);
}
