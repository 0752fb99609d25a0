// The system functions of the upload, loaded on its first use: a program that never uploads
// loads neither WinHTTP nor the certificate functions, nor what they bring (sockets, COM,
// RPC), which its start, its module list and every minidump would otherwise carry. Internal
// to the log core.
#pragma once

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include "platform/rtl/Strings.h"

namespace kwlog::upload {

/// Each member is the system function of its name.
struct TUploadApis {
  decltype(&::WinHttpOpen) WinHttpOpen = nullptr;
  decltype(&::WinHttpConnect) WinHttpConnect = nullptr;
  decltype(&::WinHttpOpenRequest) WinHttpOpenRequest = nullptr;
  decltype(&::WinHttpSetTimeouts) WinHttpSetTimeouts = nullptr;
  decltype(&::WinHttpSetOption) WinHttpSetOption = nullptr;
  decltype(&::WinHttpQueryOption) WinHttpQueryOption = nullptr;
  decltype(&::WinHttpSendRequest) WinHttpSendRequest = nullptr;
  decltype(&::WinHttpWriteData) WinHttpWriteData = nullptr;
  decltype(&::WinHttpReceiveResponse) WinHttpReceiveResponse = nullptr;
  decltype(&::WinHttpQueryHeaders) WinHttpQueryHeaders = nullptr;
  decltype(&::WinHttpReadData) WinHttpReadData = nullptr;
  decltype(&::WinHttpCloseHandle) WinHttpCloseHandle = nullptr;
  decltype(&::WinHttpGetIEProxyConfigForCurrentUser) WinHttpGetIEProxyConfigForCurrentUser =
      nullptr;
  decltype(&::WinHttpGetProxyForUrl) WinHttpGetProxyForUrl = nullptr;
  decltype(&::CertGetCertificateChain) CertGetCertificateChain = nullptr;
  decltype(&::CertVerifyCertificateChainPolicy) CertVerifyCertificateChainPolicy = nullptr;
  decltype(&::CertFreeCertificateChain) CertFreeCertificateChain = nullptr;
  decltype(&::CertFreeCertificateContext) CertFreeCertificateContext = nullptr;
  /// Empty when every function is there; otherwise the first that is not, as an upload's
  /// failure says it.
  vcl::String Missing;
};

/// The functions, loaded once for the process and kept loaded.
const TUploadApis& UploadApis();

}  // namespace kwlog::upload
