#pragma once
// The HTTPS listener's certificate: a private certificate authority made on this machine and a
// server certificate it signs for the listening address (as IP and DNS name) and localhost. The
// phones and tests trust the authority's file; its key is never written, so nothing else can be
// signed with it.
#include <optional>
#include <string>

namespace service {

struct TlsFiles {
    std::string caFile;           // PEM, what clients trust
    std::string certificateFile;  // PEM, the server's certificate
    std::string keyFile;          // PEM, the server's key (mode 0600)
};

// The files below stateDir/tls, made anew unless the existing ones are valid for host for at
// least another day.
std::optional<TlsFiles> EnsureTestCertificate(const std::string& stateDir, const std::string& host,
                                              std::string* error);

}  // namespace service
