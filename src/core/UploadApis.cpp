/*
 * Looks up the WinHTTP and certificate functions by name at run time and hands them out as one
 * table of function pointers. The first call of UploadApis runs Load, which opens both libraries
 * and passes each name through Resolve; later calls return the same table. A function that is not
 * found leaves a null pointer and a text in Missing, so a caller must see that Missing is empty
 * before it calls through the table.
 */
#include "src/core/UploadApis.h"

#include "platform/rtl/Modules.h"

namespace kwlog::upload {

namespace {

template <class F>
void Resolve(const vcl::TModule& Module, const wchar_t* File, const char* Name, F*& Target,
             vcl::String& Missing) {
  Target = Module.Proc<F>(Name);
  // Written only while still empty, so the first failure stays the one reported.
  if (!Target && Missing.empty())
    Missing = L"the system function " + vcl::FromUtf8(Name) + L" of " + File + L" cannot be loaded";
}

TUploadApis Load() {
  // Never unloaded: upload workers may run until the process ends.
  const auto* winHttp = new vcl::TModule(L"winhttp.dll");
  const auto* crypt32 = new vcl::TModule(L"crypt32.dll");
  TUploadApis a;
  auto http = [&](const char* Name, auto*& Target) {
    Resolve(*winHttp, L"winhttp.dll", Name, Target, a.Missing);
  };
  auto cert = [&](const char* Name, auto*& Target) {
    Resolve(*crypt32, L"crypt32.dll", Name, Target, a.Missing);
  };
  http("WinHttpOpen", a.WinHttpOpen);
  http("WinHttpConnect", a.WinHttpConnect);
  http("WinHttpOpenRequest", a.WinHttpOpenRequest);
  http("WinHttpSetTimeouts", a.WinHttpSetTimeouts);
  http("WinHttpSetOption", a.WinHttpSetOption);
  http("WinHttpQueryOption", a.WinHttpQueryOption);
  http("WinHttpSendRequest", a.WinHttpSendRequest);
  http("WinHttpWriteData", a.WinHttpWriteData);
  http("WinHttpReceiveResponse", a.WinHttpReceiveResponse);
  http("WinHttpQueryHeaders", a.WinHttpQueryHeaders);
  http("WinHttpReadData", a.WinHttpReadData);
  http("WinHttpCloseHandle", a.WinHttpCloseHandle);
  http("WinHttpGetIEProxyConfigForCurrentUser", a.WinHttpGetIEProxyConfigForCurrentUser);
  http("WinHttpGetProxyForUrl", a.WinHttpGetProxyForUrl);
  cert("CertGetCertificateChain", a.CertGetCertificateChain);
  cert("CertVerifyCertificateChainPolicy", a.CertVerifyCertificateChainPolicy);
  cert("CertFreeCertificateChain", a.CertFreeCertificateChain);
  cert("CertFreeCertificateContext", a.CertFreeCertificateContext);
  return a;
}

}  // namespace

const TUploadApis& UploadApis() {
  // A local static is initialized once even when several threads arrive together.
  static const TUploadApis apis = Load();
  return apis;
}

}  // namespace kwlog::upload
