// One POST to a crash-collection server over WinHTTP: the system's proxy settings, a limit
// on every wait, and for https a server certificate that the system's trust store vouches
// for, checked before the body leaves. Internal to the log core.
#pragma once

#include <cstddef>
#include <string>

#include "platform/rtl/Strings.h"
#include "src/core/UploadUrl.h"

namespace kwlog::upload {

/// Limits of the waits of one upload, in milliseconds.
struct TUploadTimeouts {
  /// Resolving the host and connecting, the TLS handshake included.
  int ConnectMs = 30 * 1000;
  /// Sending each piece of the request.
  int SendMs = 30 * 1000;
  /// Waiting for the answer, and for each piece of it.
  int AnswerMs = 30 * 1000;
};

/// The most of an answer's body that is kept.
inline constexpr std::size_t MaxAnswerBytes = 64 * 1024;

/// How an upload ended.
struct THttpAnswer {
  /// The server's status code; 0 when it gave no answer.
  int StatusCode = 0;
  /// The answer's body, at most MaxAnswerBytes of it.
  std::string Body;
  /// The Retry-After header, empty when there is none.
  vcl::String RetryAfter;
  /// Why there is no answer (timeout, connection, certificate), empty when there is one.
  vcl::String Failure;
};

/// The way to a server under the current user's proxy settings.
struct TProxyRoute {
  /// A proxy list to use ("host:port ..."); empty: WinHTTP's own settings (direct by default).
  vcl::String Proxy;
  vcl::String Bypass;
};

/// The route to Url: what automatic detection or a configuration script gives, else the
/// proxy the settings name. Asks the network when detection is on, so a worker asks once.
TProxyRoute SystemProxyRoute(const TUploadUrl& Url, const TUploadTimeouts& Timeouts);

/// POSTs Body with ContentType to Url along Route. Never raises: every failure is an answer
/// without a status code and with its reason.
THttpAnswer PostForm(const TUploadUrl& Url, const TProxyRoute& Route,
                     const std::string& ContentType, const std::string& Body,
                     const TUploadTimeouts& Timeouts);

/// Whether the https server certificate CertContext (a PCCERT_CONTEXT) may be trusted for
/// Host: a chain for server authentication to a root of the system's trust store, valid
/// now, with Host among its names. Empty when it may, else why not.
vcl::String CertificateProblem(const void* CertContext, const vcl::String& Host);

}  // namespace kwlog::upload
