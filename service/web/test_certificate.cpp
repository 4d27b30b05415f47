/*
 * Keeps a set of TLS files in the state folder for the HTTPS listener and renews it when it no
 * longer serves. EnsureTestCertificate first lets StillValid judge the files on disk; if they
 * fail, Generate makes new keys, a new certificate authority and a server certificate signed by
 * it. The three files belong together, so they are replaced as a set. OpenSSL objects and FILE
 * handles are mostly held in unique_ptr types, so that early returns release them.
 */
#include "test_certificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

namespace service {

namespace {

// The free function is a template argument, so the deleter has no state and the pointer types need
// no deleter passed on construction.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

constexpr long kValidSeconds = 365L * 24 * 3600;

// Accepts IPv4 and IPv6 literals; the buffer has the size of the larger, IPv6, address, and its
// content is not used.
bool IsIpAddress(const std::string& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Adds one extension written in OpenSSL's configuration syntax, where a leading "critical," sets
// the critical flag. The context supplies the certificates that "hash" and "keyid" read their keys
// from, so the public key of cert must be set before the call. X509_add_ext stores a copy, hence
// the free on both outcomes.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Makes an unsigned certificate with serial, lifetime, key and subject. The caller still has to
// set the issuer, add the extensions and sign, in that order, because the signature covers all of
// it.
CertPtr NewCertificate(EVP_PKEY* key, const char* commonName)
{
    CertPtr cert(X509_new());
    if (!cert) return nullptr;
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    // Issuer and serial together identify a certificate, and the authority's name is the same in
    // each run, so the serial is random.
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;  // positive
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starting an hour in the past lets a client with a slightly slow clock accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Pelmora local service"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return cert;
}

// Writes through a temporary file and a rename, so path never holds half a PEM text. The mode
// applies from the creation of the file, so a key is not readable by others even for a moment.
bool WritePem(const std::string& path, mode_t mode, bool (*write)(FILE*, void*), void* object)
{
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // From here the FILE owns fd; only when fdopen fails does fd have to be closed by hand.
    FilePtr file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        return false;
    }
    // fflush must come before fsync, which knows nothing of the bytes still in the stdio buffer.
    const bool written =
        write(file.get(), object) && std::fflush(file.get()) == 0 && ::fsync(fd) == 0;
    file.reset();
    return written && ::rename(temporary.c_str(), path.c_str()) == 0;
}

bool WriteCertificate(FILE* file, void* cert)
{
    return PEM_write_X509(file, static_cast<X509*>(cert)) == 1;
}

bool WriteKey(FILE* file, void* key)
{
    // Without a cipher the key is written unencrypted, so the file mode passed to WritePem is what
    // restricts who can read it.
    return PEM_write_PrivateKey(file, static_cast<EVP_PKEY*>(key), nullptr, nullptr, 0, nullptr,
                                nullptr) == 1;
}

// Null for a missing file as well as for one that holds no certificate; StillValid treats both
// alike. ReadKey works the same way.
CertPtr ReadCertificate(const std::string& path)
{
    FilePtr file(std::fopen(path.c_str(), "r"));
    return CertPtr(file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr ReadKey(const std::string& path)
{
    FilePtr file(std::fopen(path.c_str(), "r"));
    return KeyPtr(file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The existing files still serve: the server certificate names host, was signed by the CA file,
// matches the key and lives for at least another day.
bool StillValid(const TlsFiles& files, const std::string& host)
{
    CertPtr ca = ReadCertificate(files.caFile);
    CertPtr cert = ReadCertificate(files.certificateFile);
    KeyPtr key = ReadKey(files.keyFile);
    if (!ca || !cert || !key) return false;
    if (X509_check_private_key(cert.get(), key.get()) != 1) return false;
    // The issuer name would match for any run's authority, so the signature is checked against the
    // public key in the CA file.
    KeyPtr caKey(X509_get_pubkey(ca.get()));
    if (!caKey || X509_verify(cert.get(), caKey.get()) != 1) return false;
    time_t tomorrow = std::time(nullptr) + 24 * 3600;
    // X509_cmp_time returns 0 for an unreadable time and -1 for one not after the given moment, so
    // <= 0 covers both. The authority has to last as long as the certificate it vouches for.
    if (X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) <= 0) return false;
    if (X509_cmp_time(X509_get0_notAfter(ca.get()), &tomorrow) <= 0) return false;
    // An address is compared with the IP entries of the certificate, a name with its DNS entries.
    const bool named =
        IsIpAddress(host) ? X509_check_ip_asc(cert.get(), host.c_str(), 0) == 1
                          : X509_check_host(cert.get(), host.c_str(), host.size(), 0, nullptr) == 1;
    return named;
}

// Makes the whole set anew. The authority's key lives only in this function, so a later run cannot
// sign with it and has to create a new authority; clients then need the new CA file.
bool Generate(const TlsFiles& files, const std::string& host, std::string* error)
{
    auto fail = [&](const char* what) {
        if (error) *error = what;
        return false;
    };
    KeyPtr caKey(EVP_EC_gen("P-256"));
    KeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return fail("cannot make TLS keys");

    CertPtr ca = NewCertificate(caKey.get(), "Pelmora local test CA");
    if (!ca) return fail("cannot make the test CA");
    // Subject and issuer are the same, which makes the authority self-signed. pathlen:0 below
    // keeps it from vouching for further authorities.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    if (!AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0)
        return fail("cannot sign the test CA");

    CertPtr cert = NewCertificate(serverKey.get(), host.c_str());
    if (!cert) return fail("cannot make the server certificate");
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    // The address also as a DNS name: some clients match an address only against DNS entries.
    std::string names = "DNS:" + host + ",DNS:localhost,IP:127.0.0.1";
    if (IsIpAddress(host) && host != "127.0.0.1") names += ",IP:" + host;
    // The authority key identifier is copied from the subject key identifier of ca, so the
    // authority's extensions must be complete by now.
    if (!AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
        !AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert.get(), ca.get(), NID_subject_alt_name, names) ||
        !AddExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(cert.get(), caKey.get(), EVP_sha256()) == 0)
        return fail("cannot sign the server certificate");

    // Key first, CA last: a run killed half-way leaves files that fail StillValid.
    if (!WritePem(files.keyFile, 0600, WriteKey, serverKey.get()) ||
        !WritePem(files.certificateFile, 0644, WriteCertificate, cert.get()) ||
        !WritePem(files.caFile, 0644, WriteCertificate, ca.get()))
        return fail("cannot write the TLS files");
    return true;
}

}  // namespace

// Only the last folder level is created here, so stateDir must already exist.
std::optional<TlsFiles> EnsureTestCertificate(const std::string& stateDir, const std::string& host,
                                              std::string* error)
{
    const std::string dir = stateDir + "/tls";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create " + dir;
        return std::nullopt;
    }
    TlsFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    if (StillValid(files, host)) return files;
    if (!Generate(files, host, error)) return std::nullopt;
    return files;
}

}  // namespace service
