// kwtrustroot add|remove CERT.der: puts a test root into the current user's Root store of
// the prefix, or takes it out again, as a user who trusts a certificate does.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || (std::wstring(argv[1]) != L"add" && std::wstring(argv[1]) != L"remove")) {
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
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  BOOL done = FALSE;
  if (root && std::wstring(argv[1]) == L"add") {
    done = CertAddCertificateContextToStore(root, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  } else if (root) {
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    done = found && CertDeleteCertificateFromStore(found);
  }
  CertFreeCertificateContext(cert);
  if (root) CertCloseStore(root, 0);
  if (!done) std::fprintf(stderr, "kwtrustroot: %ls failed (%lu)\n", argv[1], GetLastError());
  return done ? 0 : 1;
}
