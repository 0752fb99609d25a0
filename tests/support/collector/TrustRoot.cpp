// kwtrustroot add|remove CERT.der: puts a test root into the current user's Root store of
// the prefix, or takes it out again, as a user who trusts a certificate does. Wine's
// CertDeleteCertificateFromStore reports success and leaves the root in place, so removing
// deletes the certificate's key from the registry, where that store keeps it.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool Add(PCCERT_CONTEXT Cert) {
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!root) return false;
  const BOOL done =
      CertAddCertificateContextToStore(root, Cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  return done != FALSE;
}

bool Remove(PCCERT_CONTEXT Cert) {
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!CertGetCertificateContextProperty(Cert, CERT_SHA1_HASH_PROP_ID, hash, &size)) return false;
  std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
  for (DWORD i = 0; i < size; ++i) {
    wchar_t hex[3];
    std::swprintf(hex, 3, L"%02X", hash[i]);
    key += hex;
  }
  return RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()) == ERROR_SUCCESS;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc == 3 ? argv[1] : L"";
  if (verb != L"add" && verb != L"remove") {
    std::fprintf(stderr, "usage: kwtrustroot add|remove CERT.der\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(in)), {});
  PCCERT_CONTEXT cert = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  if (!cert) {
    std::fprintf(stderr, "kwtrustroot: %ls is no DER certificate\n", argv[2]);
    return 1;
  }
  const bool done = verb == L"add" ? Add(cert) : Remove(cert);
  CertFreeCertificateContext(cert);
  if (!done) std::fprintf(stderr, "kwtrustroot: %ls failed (%lu)\n", argv[1], GetLastError());
  return done ? 0 : 1;
}
