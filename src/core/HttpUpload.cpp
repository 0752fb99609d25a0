// The POST, step by step: session with the system's proxy settings and the limits, the
// request with its headers only, for https the certificate check, then the body, then the
// answer. Redirects are not followed: a certificate is only ever checked for the host the
// settings name.
#include "src/core/HttpUpload.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "src/core/UploadApis.h"

namespace kwlog::upload {

namespace {

using vcl::String;

constexpr wchar_t UserAgent[] = L"KwLog crash reporter";
// A body of 150000 bytes is offered as 65536, 65536 and 18928 bytes when each write takes its
// whole chunk.
constexpr DWORD WriteChunk = 64 * 1024;

// Closes through the same function table that opened the handle. In PostForm the handles are
// declared session, connection, request, so they close in the reverse order.
struct TInternetClose {
  void operator()(void* Handle) const { UploadApis().WinHttpCloseHandle(Handle); }
};
using TInternet = std::unique_ptr<void, TInternetClose>;

String ErrorText(DWORD Error) {
  switch (Error) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return L"the server did not answer in time";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return L"the server cannot be reached";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return L"the server's name cannot be resolved";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return L"the connection was closed";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return L"the server's answer is no HTTP answer";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return L"the secure connection failed; the server's certificate may not be trusted";
    default:
      return L"the upload failed";
  }
}

// The number is added to every text, so that errors sharing a text, or falling to the default one,
// can still be told apart.
String Failure(DWORD Error) {
  return ErrorText(Error) + L" (WinHTTP error " + vcl::IntToStr(Error) + L")";
}

// WinHTTP leaves these strings to the caller to free with GlobalFree. Call it once per pointer;
// null gives an empty string.
String Take(LPWSTR Text) {
  String s = Text ? Text : L"";
  if (Text) GlobalFree(Text);
  return s;
}

// An empty Proxy means the system's default access, and Bypass is then ignored. On failure the
// result is null and GetLastError still holds the reason.
TInternet OpenSession(const TProxyRoute& Route, const TUploadTimeouts& Timeouts) {
  TInternet session(
      Route.Proxy.empty()
          ? UploadApis().WinHttpOpen(UserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
          : UploadApis().WinHttpOpen(
                UserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, Route.Proxy.c_str(),
                Route.Bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : Route.Bypass.c_str(), 0));
  // ConnectMs limits name resolution and connecting separately, so with 5000 the two together may
  // take about 10 seconds.
  if (session)
    UploadApis().WinHttpSetTimeouts(session.get(), Timeouts.ConnectMs, Timeouts.ConnectMs,
                                    Timeouts.SendMs, Timeouts.AnswerMs);
  return session;
}

// What detection or the configuration script says for Url; false when neither gives a proxy.
bool ScriptedRoute(bool AutoDetect, const String& ScriptUrl, const TUploadUrl& Url,
                   const TUploadTimeouts& Timeouts, TProxyRoute& Route) {
  if (!AutoDetect && ScriptUrl.empty()) return false;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  // A script address wins over detection: when both are set, only the script is asked.
  if (ScriptUrl.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = ScriptUrl.c_str();
  }
  // The lookup gets a session of its own with an empty route, since the route for the upload is
  // not known yet.
  TInternet session = OpenSession({}, Timeouts);
  const String full = String(Url.Secure ? L"https://" : L"http://") + Url.Host + Url.Target;
  WINHTTP_PROXY_INFO info{};
  if (!session || !UploadApis().WinHttpGetProxyForUrl(session.get(), full.c_str(), &options, &info))
    return false;
  Route.Proxy = Take(info.lpszProxy);
  Route.Bypass = Take(info.lpszProxyBypass);
  // A successful lookup may still name no proxy; that counts as no result, and SystemProxyRoute
  // falls back to the named one.
  return !Route.Proxy.empty();
}

void SetRequestOptions(HINTERNET Request, const TUploadTimeouts& Timeouts) {
  // WinHttpSetTimeouts alone does not end a wait for an answer that never comes.
  DWORD answer = static_cast<DWORD>(Timeouts.AnswerMs);
  UploadApis().WinHttpSetOption(Request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answer,
                                sizeof answer);
  // With this policy a redirect comes back as an ordinary answer with its 3xx status.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  UploadApis().WinHttpSetOption(Request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
}

// Returns an empty string when nothing is wrong. The query hands over a certificate context that
// must be freed here, after CertificateProblem has used it.
String CheckServerCertificate(HINTERNET Request, const String& Host) {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  if (!UploadApis().WinHttpQueryOption(Request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size))
    return L"the server's certificate cannot be read";
  const String problem = CertificateProblem(cert, Host);
  UploadApis().CertFreeCertificateContext(cert);
  return problem;
}

// Advances by what was written, not by what was offered. A write of 0 bytes counts as failure, or
// the loop would never end; an empty body succeeds without a write.
bool WriteBody(HINTERNET Request, const std::string& Body) {
  for (size_t at = 0; at < Body.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(WriteChunk, Body.size() - at));
    DWORD written = 0;
    if (!UploadApis().WinHttpWriteData(Request, Body.data() + at, chunk, &written) || written == 0)
      return false;
    at += written;
  }
  return true;
}

String HeaderText(HINTERNET Request, DWORD Query) {
  wchar_t buffer[256] = L"";
  // Counted in bytes, not characters. A header that is absent or does not fit the 256 characters
  // with its terminator gives an empty string.
  DWORD size = sizeof buffer;
  if (!UploadApis().WinHttpQueryHeaders(Request, Query, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size,
                                        WINHTTP_NO_HEADER_INDEX))
    return String();
  return buffer;
}

void ReadAnswer(HINTERNET Request, THttpAnswer& Answer) {
  // The status stays 0 when it cannot be queried.
  DWORD status = 0, size = sizeof status;
  UploadApis().WinHttpQueryHeaders(Request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                   WINHTTP_NO_HEADER_INDEX);
  Answer.StatusCode = static_cast<int>(status);
  Answer.RetryAfter = HeaderText(Request, WINHTTP_QUERY_RETRY_AFTER);
  char buffer[8192];
  while (Answer.Body.size() < MaxAnswerBytes) {
    DWORD got = 0;
    // Never asks for more than is left up to MaxAnswerBytes: with 100 bytes left it asks for 100,
    // so the body cannot pass the limit.
    const DWORD want =
        static_cast<DWORD>(std::min(sizeof buffer, MaxAnswerBytes - Answer.Body.size()));
    // A read error ends the body like its regular end does, and what was read so far is kept.
    if (!UploadApis().WinHttpReadData(Request, buffer, want, &got) || got == 0) break;
    Answer.Body.append(buffer, got);
  }
}

}  // namespace

TProxyRoute SystemProxyRoute(const TUploadUrl& Url, const TUploadTimeouts& Timeouts) {
  if (!UploadApis().Missing.empty()) return {};
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!UploadApis().WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  const String script = Take(config.lpszAutoConfigUrl);
  // Both strings are taken even when the script's route wins, since taking them is also what frees
  // them.
  TProxyRoute named{Take(config.lpszProxy), Take(config.lpszProxyBypass)};
  TProxyRoute scripted;
  return ScriptedRoute(config.fAutoDetect, script, Url, Timeouts, scripted) ? scripted : named;
}

// Failure is set when no HTTP answer was obtained or the certificate was refused; an answer with
// an error status is no failure here and shows in StatusCode.
THttpAnswer PostForm(const TUploadUrl& Url, const TProxyRoute& Route,
                     const std::string& ContentType, const std::string& Body,
                     const TUploadTimeouts& Timeouts) {
  THttpAnswer answer;
  // Callers pass GetLastError() as the argument, so it is read before the handles close on return
  // and could change it.
  auto fail = [&answer](DWORD Error) {
    answer.Failure = Failure(Error);
    return answer;
  };
  if (!UploadApis().Missing.empty()) {
    answer.Failure = UploadApis().Missing;
    return answer;
  }
  TInternet session = OpenSession(Route, Timeouts);
  if (!session) return fail(GetLastError());
  TInternet connection(UploadApis().WinHttpConnect(session.get(), Url.Host.c_str(), Url.Port, 0));
  if (!connection) return fail(GetLastError());
  TInternet request(UploadApis().WinHttpOpenRequest(
      connection.get(), L"POST", Url.Target.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, Url.Secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return fail(GetLastError());
  SetRequestOptions(request.get(), Timeouts);
  const String headers = L"Content-Type: " + vcl::FromUtf8(ContentType) + L"\r\n";
  // The length -1 lets WinHTTP measure the headers itself. No body goes along, but its full size
  // is announced, so WriteBody must then deliver exactly that many bytes.
  if (!UploadApis().WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(-1L),
                                       nullptr, 0, static_cast<DWORD>(Body.size()), 0))
    return fail(GetLastError());
  // The certificate can be read only once the request has been sent, and must be checked before
  // WriteBody, so that a refused server gets the headers but none of the report.
  if (Url.Secure) {
    const String problem = CheckServerCertificate(request.get(), Url.Host);
    if (!problem.empty()) {
      answer.Failure = L"the server's certificate is refused: " + problem;
      return answer;
    }
  }
  if (!WriteBody(request.get(), Body) ||
      !UploadApis().WinHttpReceiveResponse(request.get(), nullptr))
    return fail(GetLastError());
  ReadAnswer(request.get(), answer);
  return answer;
}

}  // namespace kwlog::upload
