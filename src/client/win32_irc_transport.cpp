// The IRC byte stream on Windows: a Winsock socket, and TLS by the system's own library
// (Schannel through SSPI). Schannel only encrypts here: the server's certificate is checked
// by this file against the system's store (or the certificates of irc_ca_file) and the host
// name, as OpenSSL does on the other platforms.

#include <winsock2.h>
#include <ws2tcpip.h>
// (after winsock2.h, which must come before windows.h)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "client/irc_transport.h"
#include "client/room_service.h"

namespace client {
namespace {

// The system's text for an error code, with the code.
std::string SystemText(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the pointer argument, hence the cast of &text. The buffer must go back through
    // LocalFree once it has been copied.
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    // System messages end in a full stop and a line break. Both are cut so that the code can
    // follow on the same line and the whole can sit inside a longer error message.
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
        out.pop_back();
    }
    char hex[16];
    // Winsock error 10061, for example, is written as 0x0000274D. The code is added even when the
    // system has a text, because that text depends on the language of the system.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return out.empty() ? std::string("error ") + hex : out + " (" + hex + ")";
}

// The bytes of file (a UTF-8 name), up to 1 MiB; false when it cannot be read.
bool ReadWholeFile(const std::string& file, std::string& bytes) {
    // The length of -1 makes the call count the terminating zero too, so a valid name gives at
    // least 1, and 0 means that the name is not valid UTF-8.
    const int length = MultiByteToWideChar(CP_UTF8, 0, file.c_str(), -1, nullptr, 0);
    if (length <= 0) return false;
    std::wstring name(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, file.c_str(), -1, name.data(), length);
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[16 * 1024];
    DWORD got = 0;
    bool ok = true;
    // The read comes first in the condition, so ok records a failed read while got == 0 marks the
    // normal end of the file. The size is tested before the append: after 64 full chunks of 16 KiB
    // bytes holds 1 MiB, and the chunk read next is not added.
    while ((ok = ReadFile(handle, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0 &&
           bytes.size() < (1u << 20)) {
        bytes.append(buffer, got);
    }
    CloseHandle(handle);
    return ok;
}

bool WinsockReady() {
    // The static initializer runs WSAStartup once per process, even with several transports, and
    // remembers the result, a failure included.
    static const bool ready = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SOCKET AsSocket(std::uintptr_t s) { return static_cast<SOCKET>(s); }

// The 4 or 16 bytes of host when it is an address; empty for a name.
std::string AddressBytes(const std::string& host) {
    // inet_pton writes the address in network byte order, which is also how a certificate stores
    // it, so the result can be compared byte for byte in NamesAddress. Callers also use an empty
    // result as the test for a DNS name.
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
    }
    return {};
}

// Whether the certificate lists address (4 or 16 bytes) among its subject's other names.
bool NamesAddress(PCCERT_CONTEXT cert, const std::string& address) {
    const CERT_EXTENSION* extension = CertFindExtension(
        szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension);
    if (extension == nullptr) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    // CRYPT_DECODE_ALLOC_FLAG makes the call allocate the decoded list as one block, which the
    // single LocalFree below releases. The entries point into that block, so they must not be used
    // after it.
    if (CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                            extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                            &size) == FALSE) {
        return false;
    }
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        // Comparing as strings compares the lengths too, so a 4-byte IPv4 entry cannot match a
        // 16-byte IPv6 address.
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                std::string(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                            entry.IPAddress.cbData) == address;
    }
    LocalFree(names);
    return found;
}

// The certificates of a PEM file, in a memory store; nullptr (with error) when the file
// holds none.
HCERTSTORE ReadPemCertificates(const std::string& file, std::string& error) {
    std::string pem;
    if (!ReadWholeFile(file, pem)) {
        error = "cannot read " + file;
        return nullptr;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (store == nullptr) {
        error = SystemText(GetLastError());
        return nullptr;
    }
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    int count = 0;
    for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
        const std::size_t end = pem.find(kEnd, at);
        if (end == std::string::npos) break;
        const std::string block = pem.substr(at, end + kEnd.size() - at);
        // The position moves past this block before it is decoded, so that a block skipped by
        // continue is not found again and the loop always gets further. Text between blocks is
        // ignored.
        at = end + kEnd.size();
        DWORD size = 0;
        // The first call, without an output buffer, only asks for the decoded size. The second
        // fills the buffer and sets size to the bytes really written.
        if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                 nullptr) == FALSE) {
            continue;
        }
        std::vector<BYTE> der(size);
        if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                                 nullptr) == FALSE) {
            continue;
        }
        // With CERT_STORE_ADD_USE_EXISTING a certificate listed twice is no failure: the call
        // succeeds with the one already stored, and count goes up again. So count is only good for
        // telling none from some.
        if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                             CERT_STORE_ADD_USE_EXISTING, nullptr) != FALSE) {
            ++count;
        }
    }
    // An empty store would make CheckCertificate refuse whatever the server shows. Failing here
    // names the file as the cause before any handshake begins.
    if (count == 0) {
        CertCloseStore(store, 0);
        error = "no certificate in " + file;
        return nullptr;
    }
    return store;
}

// Whether store holds a certificate of the same bytes as cert.
bool StoreHolds(HCERTSTORE store, PCCERT_CONTEXT cert) {
    PCCERT_CONTEXT found = nullptr;
    // Each call frees the context passed in from the round before, so a full pass leaves nothing
    // to free. Only the early return below still holds a context and must free it itself.
    while ((found = CertEnumCertificatesInStore(store, found)) != nullptr) {
        if (found->cbCertEncoded == cert->cbCertEncoded &&
            std::memcmp(found->pbCertEncoded, cert->pbCertEncoded, cert->cbCertEncoded) == 0) {
            CertFreeCertificateContext(found);
            return true;
        }
    }
    return false;
}

// The client certificate with its key from a PKCS#12 file without a password (the store
// that holds it in store); nullptr with error otherwise.
PCCERT_CONTEXT ReadClientCertificate(const std::string& file, HCERTSTORE& store,
                                     std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) {
        error = "cannot read it";
        return nullptr;
    }
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    // Checking the format first lets a file of the wrong kind be reported as such, apart from a
    // proper PKCS#12 file that cannot be opened.
    if (bytes.empty() || PFXIsPFXBlob(&blob) == FALSE) {
        error = "not a PKCS#12 (.pfx or .p12) file";
        return nullptr;
    }
    store = PFXImportCertStore(&blob, L"", CRYPT_USER_KEYSET);
    if (store == nullptr) store = PFXImportCertStore(&blob, nullptr, CRYPT_USER_KEYSET);
    if (store == nullptr) {
        // The code is fetched before the message is built, since later system calls may overwrite
        // it. A code of 0 gets a text of its own, as there is nothing for SystemText to explain.
        const DWORD code = GetLastError();
        error = "cannot open it without a password" +
                (code != 0 ? ": " + SystemText(code)
                           : std::string(" (or the system does not take its kind of key)"));
        return nullptr;
    }
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        DWORD size = 0;
        // Called without a buffer, this only asks whether the certificate has key information
        // attached. A PKCS#12 file often carries the issuers' certificates as well; those have no
        // private key and are passed over.
        if (CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
            return CertDuplicateCertificateContext(cert);
        }
    }
    error = "it holds no certificate with its private key";
    return nullptr;
}

// What the SSL policy is not to judge (wininet.h's SECURITY_FLAG_IGNORE_*): the chain has
// been judged before it, by the rules of irc_ca_file.
constexpr DWORD kIgnoreRevocation = 0x00000080;
constexpr DWORD kIgnoreUnknownCa = 0x00000100;
constexpr DWORD kIgnoreWrongUsage = 0x00000200;
constexpr DWORD kIgnoreDates = 0x00002000;

// The handshake and the close notify in ShutdownWrite use the same flags. ISC_REQ_ALLOCATE_MEMORY
// makes Schannel allocate the output tokens, so each must be released with FreeContextBuffer.
// ISC_REQ_USE_SUPPLIED_CREDS keeps Schannel from choosing a client certificate by itself.
constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_USE_SUPPLIED_CREDS;

}  // namespace

// The state of one TLS connection, made by StartTls and dropped by Close. Incoming bytes go from
// the socket to received, and through DecryptMessage to plain; outgoing ones go from
// EncryptMessage or the handshake to to_send, and from there to the socket. The buffers are needed
// because TLS works in whole records while a non-blocking socket may stop anywhere.
struct IrcTransport::Tls {
    CredHandle credentials{};
    // The handles have no null value that is tested here, so this flag and have_context tell the
    // destructor which of them were really obtained when setup stopped halfway.
    bool have_credentials = false;
    CtxtHandle context{};
    bool have_context = false;
    // Filled by FinishHandshake; until then the sizes are zero and Write cannot build a record.
    SecPkgContext_StreamSizes sizes{};
    HCERTSTORE trusted = nullptr;  // the certificates of irc_ca_file, when set
    HCERTSTORE client_store = nullptr;
    PCCERT_CONTEXT client_cert = nullptr;
    std::string received;  // encrypted bytes not yet used
    std::string to_send;   // encrypted bytes not yet sent
    std::string plain;     // decrypted bytes not yet read
    bool ended = false;    // the server sent its close notify

    ~Tls() {
        // Released in the reverse order of making: the context was made with the credentials, and
        // the credentials with the client certificate, which came out of client_store.
        if (have_context) DeleteSecurityContext(&context);
        if (have_credentials) FreeCredentialsHandle(&credentials);
        if (client_cert != nullptr) CertFreeCertificateContext(client_cert);
        if (client_store != nullptr) CertCloseStore(client_store, 0);
        if (trusted != nullptr) CertCloseStore(trusted, 0);
    }
};

namespace {

// Sends what waits in out; false (with error) when the connection is lost.
bool SendPending(SOCKET s, std::string& out, std::string& error) {
    // True does not mean that everything went out: when the socket is full the rest stays in out,
    // and the caller must look at out.empty() to know whether to wait for the socket to become
    // writable.
    while (!out.empty()) {
        const int n =
            ::send(s, out.data(), static_cast<int>(std::min<std::size_t>(out.size(), 1 << 20)), 0);
        if (n == SOCKET_ERROR) {
            const int code = WSAGetLastError();
            if (code == WSAEWOULDBLOCK) return true;
            error = "connection lost: " + SystemText(static_cast<DWORD>(code));
            return false;
        }
        // The socket may take only a part: if 400 of 1000 bytes go, the other 600 move to the
        // front and are tried in the next round.
        out.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

// Reads what the socket has into in: 1 when something came, 0 when nothing is there now,
// -1 at the end of the connection (error empty for an orderly close).
int ReceiveInto(SOCKET s, std::string& in, std::string& error) {
    // One call reads at most 16 KiB, which may be part of a TLS record or several of them. The
    // bytes are appended, so a record split over two calls comes together in the caller's buffer.
    char buffer[16 * 1024];
    const int n = ::recv(s, buffer, sizeof buffer, 0);
    if (n > 0) {
        in.append(buffer, static_cast<std::size_t>(n));
        return 1;
    }
    if (n == 0) {
        // Cleared so that a text left from an earlier call is not taken for the reason; callers
        // put their own words in when they find it empty.
        error.clear();
        return -1;
    }
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) return 0;
    error = "connection lost: " + SystemText(static_cast<DWORD>(code));
    return -1;
}

}  // namespace

IrcTransport::IrcTransport() = default;

// Close sends nothing, so lines still waiting and the close notify are lost unless ShutdownWrite
// was called before.
IrcTransport::~IrcTransport() { Close(); }

bool IrcTransport::open() const { return socket_ != static_cast<std::uintptr_t>(INVALID_SOCKET); }

// Starts a connection without waiting for it, although the name lookup itself does block. True
// only means that an attempt is under way; Advance must then be called until it reports kReady or
// kFailed. The host name is kept because the handshake and the certificate check need it later.
bool IrcTransport::Open(const std::string& host, std::uint16_t port, const TlsOptions& tls,
                        std::string& error) {
    // Drops any earlier connection with its TLS state and flags, so the same object can be opened
    // again.
    Close();
    host_ = host;
    tls_options_ = tls;
    tls_ = tls.enabled;
    if (!WinsockReady()) {
        error = "cannot start Winsock";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name needs looking up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port_text = std::to_string(port);
    const int status = ::getaddrinfo(host.c_str(), port_text.c_str(), &hints, &found);
    if (status != 0) {
        error = "cannot resolve " + host + ": " + SystemText(static_cast<DWORD>(status));
        return false;
    }
    SOCKET s = INVALID_SOCKET;
    for (const addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) {
        // Without handle inheritance, a child process started meanwhile cannot hold the connection
        // open after this side has closed it.
        s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) continue;
        u_long non_blocking = 1;
        ::ioctlsocket(s, static_cast<long>(static_cast<int>(FIONBIO)), &non_blocking);
        // Lines are paced by the room and written together; Nagle would only delay them.
        const BOOL on = TRUE;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        // On a non-blocking socket WSAEWOULDBLOCK is the normal answer and means that the attempt
        // has begun, so it ends the search through the addresses. Any other error closes the
        // socket and goes on to the next address.
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 &&
            WSAGetLastError() != WSAEWOULDBLOCK) {
            ::closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    ::freeaddrinfo(found);
    if (s == INVALID_SOCKET) {
        error = "cannot connect to " + host + ":" + port_text;
        return false;
    }
    socket_ = static_cast<std::uintptr_t>(s);
    return true;
}

// Moves the connection one step further without blocking: first the TCP connect, then, when TLS is
// on, the setup and the handshake. It is meant to be called again while it returns kPending, and
// goes on from connected_, handshaken_ and the buffers in Tls.
IrcTransport::Progress IrcTransport::Advance(std::string& error) {
    if (!open()) {
        error = "not connected";
        return Progress::kFailed;
    }
    if (!connected_) {
        // select, not WSAPoll: older Windows never reports a refused connect to WSAPoll.
        const SOCKET s = AsSocket(socket_);
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval now{0, 0};
        // The zero timeout makes this a mere look. Windows reports a finished connect in the
        // writable set and a failed one in the exception set, so both are needed; the first
        // argument is ignored there.
        if (::select(0, nullptr, &writable, &failed, &now) <= 0) return Progress::kPending;
        int status = 0;
        int size = sizeof status;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &size);
        // The exception set already says that the connect failed. If the socket gives no reason, a
        // refused connection is assumed, so that the failure is not taken for success.
        if (FD_ISSET(s, &failed) && status == 0) status = WSAECONNREFUSED;
        if (status != 0) {
            error = "cannot connect: " + SystemText(static_cast<DWORD>(status));
            return Progress::kFailed;
        }
        connected_ = true;
        if (!tls_) return Progress::kReady;
        // kPending from StartTls means that the setup succeeded and the handshake can start, so
        // control falls through to Handshake in the same call. This runs once per connection, as
        // connected_ is already set.
        if (const Progress p = StartTls(error); p != Progress::kPending) return p;
    }
    if (!tls_ || handshaken_) return Progress::kReady;
    return Handshake(error);
}

// Prepares what the handshake needs and sends nothing yet. Both files are read first, so a bad
// path or a bad file fails with its own message. Returns kPending on success and kFailed
// otherwise, never kReady.
IrcTransport::Progress IrcTransport::StartTls(std::string& error) {
    tls_state_ = std::make_unique<Tls>();
    Tls& t = *tls_state_;
    if (!tls_options_.ca_file.empty()) {
        std::string problem;
        t.trusted = ReadPemCertificates(tls_options_.ca_file, problem);
        if (t.trusted == nullptr) {
            error =
                "cannot read the trusted certificates in " + tls_options_.ca_file + ": " + problem;
            return Progress::kFailed;
        }
    }
    if (!tls_options_.client_cert.empty()) {
        std::string problem;
        t.client_cert = ReadClientCertificate(tls_options_.client_cert, t.client_store, problem);
        if (t.client_cert == nullptr) {
            error =
                "cannot use the client certificate " + tls_options_.client_cert + ": " + problem;
            return Progress::kFailed;
        }
    }
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
    // The certificate is checked below, by the rules of irc_ca_file; the client certificate
    // goes out only when one is set.
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (t.client_cert != nullptr) {
        cred.cCreds = 1;
        cred.paCred = &t.client_cert;
    }
    SECURITY_STATUS status =
        AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND,
                                  nullptr, &cred, nullptr, nullptr, &t.credentials, nullptr);
    if (status != SEC_E_OK) {
        // An older system without TLS 1.3 refuses to be asked for it.
        cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        status = AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A),
                                           SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr, nullptr,
                                           &t.credentials, nullptr);
    }
    if (status != SEC_E_OK) {
        error = "cannot set up TLS: " + SystemText(static_cast<DWORD>(status));
        return Progress::kFailed;
    }
    t.have_credentials = true;
    return Progress::kPending;
}

// Feeds the server's bytes to Schannel and sends its answers until the handshake is done or the
// socket has nothing more to give. A partly received record stays in received and a partly sent
// answer in to_send, so the next call can go on with them.
IrcTransport::Progress IrcTransport::Handshake(std::string& error) {
    Tls& t = *tls_state_;
    const SOCKET s = AsSocket(socket_);
    if (!SendPending(s, t.to_send, error)) return Progress::kFailed;
    // The server's name goes out as SNI; an address is not a name.
    std::string target = AddressBytes(host_).empty() ? host_ : std::string();
    for (;;) {
        // The first round runs without input, to produce the client's opening message. After that
        // Schannel is called only when there are bytes from the server.
        if (!t.have_context || !t.received.empty()) {
            // The second, empty buffer is where Schannel reports bytes it did not use, by changing
            // its type to SECBUFFER_EXTRA.
            SecBuffer in[2] = {
                {static_cast<unsigned long>(t.received.size()), SECBUFFER_TOKEN, t.received.data()},
                {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
            SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
            SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
            unsigned long attributes = 0;
            const SECURITY_STATUS status =
                InitializeSecurityContextA(&t.credentials, t.have_context ? &t.context : nullptr,
                                           target.empty() ? nullptr : target.data(), kContextFlags,
                                           0, 0, t.have_context ? &in_desc : nullptr, 0, &t.context,
                                           &out_desc, &attributes, nullptr);
            // Only a successful first call creates a context. Setting the flag after a failure
            // would make the destructor delete a handle that does not exist.
            if (!t.have_context && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) {
                t.have_context = true;
            }
            if (out[0].pvBuffer != nullptr) {
                t.to_send.append(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
                FreeContextBuffer(out[0].pvBuffer);
            }
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                // More of the server's record is needed.
            } else if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK ||
                       status == SEC_I_INCOMPLETE_CREDENTIALS) {
                // cbBuffer counts the unused bytes at the end of the input. With 300 bytes
                // received and 80 unused, the first 220 are erased and the 80 stay for the next
                // round; with no extra buffer all of the input was used.
                if (t.have_context && in[1].BufferType == SECBUFFER_EXTRA) {
                    t.received.erase(0, t.received.size() - in[1].cbBuffer);
                } else if (t.have_context) {
                    t.received.clear();
                }
                if (!SendPending(s, t.to_send, error)) return Progress::kFailed;
                if (status == SEC_E_OK) {
                    if (!t.to_send.empty()) {
                        want_write_ = true;
                        return Progress::kPending;
                    }
                    return FinishHandshake(error);
                }
                // Bytes left over may already hold the next complete message, so they are tried
                // before the socket is read: the server may be waiting for an answer and send
                // nothing more.
                if (status == SEC_I_INCOMPLETE_CREDENTIALS || !t.received.empty()) continue;
            } else {
                error = "TLS handshake failed: " + SystemText(static_cast<DWORD>(status));
                // A plain-text server's first line is no TLS record at all.
                if (status == SEC_E_ILLEGAL_MESSAGE || status == SEC_E_INVALID_TOKEN ||
                    status == SEC_E_DECRYPT_FAILURE || status == SEC_E_MESSAGE_ALTERED) {
                    error += kNotTlsHint;
                }
                return Progress::kFailed;
            }
        }
        want_write_ = !t.to_send.empty();
        const int got = ReceiveInto(s, t.received, error);
        if (got == 0) return Progress::kPending;
        if (got < 0) {
            if (error.empty()) error = "TLS handshake failed: the server closed the connection";
            return Progress::kFailed;
        }
    }
}

// Schannel was told not to judge the certificate, so the handshake counts as done only after
// CheckCertificate accepts it. handshaken_ is set last, once the record sizes that Write needs are
// known too.
IrcTransport::Progress IrcTransport::FinishHandshake(std::string& error) {
    Tls& t = *tls_state_;
    PCCERT_CONTEXT cert = nullptr;
    SECURITY_STATUS status =
        QueryContextAttributesA(&t.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert);
    if (status != SEC_E_OK || cert == nullptr) {
        error = "TLS: the server showed no certificate";
        return Progress::kFailed;
    }
    const std::string refused = CheckCertificate(cert);
    CertFreeCertificateContext(cert);
    if (!refused.empty()) {
        error = "TLS: the server's certificate is refused: " + refused;
        return Progress::kFailed;
    }
    status = QueryContextAttributesA(&t.context, SECPKG_ATTR_STREAM_SIZES, &t.sizes);
    if (status != SEC_E_OK) {
        error = "cannot set up TLS: " + SystemText(static_cast<DWORD>(status));
        return Progress::kFailed;
    }
    handshaken_ = true;
    want_write_ = false;
    return Progress::kReady;
}

// Returns an empty string when the certificate is accepted, else the reason for the refusal. The
// chain is judged first and the name after it, and the first problem found is the one reported.
// server_cert must be a PCCERT_CONTEXT; it stays the caller's.
std::string IrcTransport::CheckCertificate(const void* server_cert) const {
    const auto cert = static_cast<PCCERT_CONTEXT>(server_cert);
    const Tls& t = *tls_state_;
    // The chain up to a root: one of irc_ca_file's certificates when it is set (then the
    // system's store does not count), else one the system trusts.
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // Asks for a certificate meant for server authentication. One issued for other uses sets an
    // error bit in the chain's trust status, which the tests below turn into a refusal.
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    HCERTSTORE extra = t.trusted != nullptr ? t.trusted : cert->hCertStore;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (CertGetCertificateChain(nullptr, cert, nullptr, extra, &para, 0, nullptr, &chain) ==
            FALSE ||
        chain == nullptr) {
        return "cannot build its chain: " + SystemText(GetLastError());
    }
    std::string problem;
    const CERT_SIMPLE_CHAIN* simple = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
    DWORD errors = chain->TrustStatus.dwErrorStatus;
    if (t.trusted != nullptr) {
        // The chain runs from the server's certificate to the root, so the root is the last
        // element: index 2 in a chain of three, and index 0 for a self-signed certificate, which
        // passes this test when the file lists it.
        const PCCERT_CONTEXT root = simple != nullptr && simple->cElement > 0
                                        ? simple->rgpElement[simple->cElement - 1]->pCertContext
                                        : nullptr;
        if (root == nullptr || !StoreHolds(t.trusted, root)) {
            problem = "it is not signed by a certificate of " + tls_options_.ca_file;
        }
        // Trust comes from the file, whatever the system makes of that root.
        errors &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
    }
    // Several bits can be set at once. Dates and issuer are tested first because they have a plain
    // explanation; what remains, apart from the two bits about unknown revocation status, is
    // reported as a number.
    if (problem.empty() && (errors & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
        problem = "it has expired or is not yet valid";
    } else if (problem.empty() &&
               (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0) {
        // Self-signed, or from an authority the system (or the file) does not know.
        problem = "its issuer is not trusted";
    } else if (problem.empty() &&
               (errors & ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                             CERT_TRUST_IS_OFFLINE_REVOCATION)) != 0) {
        problem = "its chain is not valid (trust error 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(errors));
            return std::string(hex);
        }() + ")";
    }
    // The name: a DNS name by the system's SSL rules; an address among the certificate's
    // addresses.
    const std::string address = AddressBytes(host_);
    if (problem.empty() && !address.empty()) {
        if (!NamesAddress(cert, address)) problem = "it is not for the address " + host_;
    } else if (problem.empty()) {
        std::wstring wide_host(host_.begin(), host_.end());
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        // The policy is used here for its name check. The chain, its dates and its usage were
        // judged above, and without these flags a root accepted only through irc_ca_file could be
        // refused again.
        ssl.fdwChecks = kIgnoreUnknownCa | kIgnoreRevocation | kIgnoreWrongUsage | kIgnoreDates;
        ssl.pwszServerName = wide_host.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS result{};
        result.cbSize = sizeof result;
        if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &result) ==
            FALSE) {
            problem = "cannot check its name: " + SystemText(GetLastError());
        } else if (result.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
            problem = "it is not for " + host_;
        } else if (result.dwError != 0 &&
                   result.dwError != static_cast<DWORD>(CERT_E_UNTRUSTEDROOT) &&
                   result.dwError != static_cast<DWORD>(CERT_E_CHAINING)) {
            problem = SystemText(result.dwError);
        }
    }
    CertFreeCertificateChain(chain);
    return problem;
}

// Returns the number of bytes put in buffer, 0 when nothing can be read now, and -1 when the
// connection is over; error is then empty for an orderly close. With TLS it must be called only
// after Advance has returned kReady.
ssize_t IrcTransport::Read(char* buffer, std::size_t size, std::string& error) {
    if (!open()) return -1;
    const SOCKET s = AsSocket(socket_);
    if (!tls_) {
        const int n = ::recv(s, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
        if (n > 0) return n;
        if (n == 0) {
            error.clear();
            return -1;
        }
        const int code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) return 0;
        error = "connection lost: " + SystemText(static_cast<DWORD>(code));
        return -1;
    }
    Tls& t = *tls_state_;
    // Encrypted lines that could not all go out before go on now.
    if (!SendPending(s, t.to_send, error)) return -1;
    want_write_ = !t.to_send.empty();
    for (;;) {
        // Decrypted bytes are handed out before ended is looked at, so data that came ahead of the
        // server's close notify still reaches the caller. A small buffer is no loss: the rest
        // stays in plain for the next call.
        if (!t.plain.empty()) {
            const std::size_t n = std::min(size, t.plain.size());
            std::memcpy(buffer, t.plain.data(), n);
            t.plain.erase(0, n);
            return static_cast<ssize_t>(n);
        }
        if (t.ended) {
            error.clear();
            return -1;
        }
        if (!t.received.empty()) {
            // DecryptMessage works in place and needs four buffers, which it relabels on return:
            // the text becomes SECBUFFER_DATA, and bytes after the first record become
            // SECBUFFER_EXTRA. Both point into received.
            SecBuffer parts[4] = {
                {static_cast<unsigned long>(t.received.size()), SECBUFFER_DATA, t.received.data()},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
            const SECURITY_STATUS status = DecryptMessage(&t.context, &desc, 0, nullptr);
            if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE ||
                status == SEC_I_CONTEXT_EXPIRED) {
                // The extra bytes lie inside received, so they are copied out before received is
                // replaced. If records of 50 and 70 bytes came together, the first goes to plain
                // and the 70 bytes of the second become the new received.
                std::string extra;
                for (const SecBuffer& part : parts) {
                    if (part.BufferType == SECBUFFER_DATA && part.pvBuffer != nullptr) {
                        t.plain.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
                    } else if (part.BufferType == SECBUFFER_EXTRA && part.pvBuffer != nullptr) {
                        extra.assign(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
                    }
                }
                t.received = std::move(extra);
                if (status == SEC_I_CONTEXT_EXPIRED) t.ended = true;
                if (status == SEC_I_RENEGOTIATE) {
                    // After the handshake (TLS 1.3 tickets, key updates): handed back to the
                    // handshake, which takes what is left of the record stream.
                    handshaken_ = false;
                    const Progress p = Handshake(error);
                    if (p == Progress::kFailed) return -1;
                    handshaken_ = true;
                }
                continue;
            }
            // An incomplete record is no error: received is kept as it is, and more bytes are read
            // from the socket below.
            if (status != SEC_E_INCOMPLETE_MESSAGE) {
                error = "connection lost: " + SystemText(static_cast<DWORD>(status));
                return -1;
            }
        }
        const int got = ReceiveInto(s, t.received, error);
        if (got == 0) return 0;
        if (got < 0) {
            // Under TLS an orderly end is announced by a close notify. A socket that closes
            // without one may have cut the stream short, so this gets an error text, unlike the
            // same close without TLS.
            if (error.empty()) error = "connection lost: closed";
            return -1;
        }
    }
}

// Returns how many bytes of buffer were taken, which may be fewer than size, or 0 when nothing can
// be taken now; the caller offers the rest again. -1 means that the connection is lost. With TLS
// the handshake must be finished first.
ssize_t IrcTransport::Write(const char* buffer, std::size_t size, std::string& error) {
    if (!open()) return -1;
    if (size == 0) return 0;
    const SOCKET s = AsSocket(socket_);
    if (!tls_) {
        const int n = ::send(s, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
        if (n >= 0) return n;
        const int code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) return 0;
        error = "connection lost: " + SystemText(static_cast<DWORD>(code));
        return -1;
    }
    Tls& t = *tls_state_;
    if (!SendPending(s, t.to_send, error)) return -1;
    if (!t.to_send.empty()) {
        want_write_ = true;
        return 0;
    }
    // One record at a time: taken only once the one before has gone out, so that what is
    // taken is on its way.
    const std::size_t n = std::min<std::size_t>(size, t.sizes.cbMaximumMessage);
    // The record is laid out in one piece because EncryptMessage works in place. With a header of
    // 13, 100 bytes of text and a trailer of 16, it has 129 bytes and the text starts at offset
    // 13.
    std::string record(t.sizes.cbHeader + n + t.sizes.cbTrailer, '\0');
    std::memcpy(record.data() + t.sizes.cbHeader, buffer, n);
    SecBuffer parts[4] = {
        {t.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<unsigned long>(n), SECBUFFER_DATA, record.data() + t.sizes.cbHeader},
        {t.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + t.sizes.cbHeader + n},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
    const SECURITY_STATUS status = EncryptMessage(&t.context, 0, &desc, 0);
    if (status != SEC_E_OK) {
        error = "connection lost: " + SystemText(static_cast<DWORD>(status));
        return -1;
    }
    // Encryption may use less of the trailer than was set aside. The record is cut to the sizes
    // reported back, since surplus bytes would reach the server as the start of a broken record.
    record.resize(parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
    t.to_send = std::move(record);
    if (!SendPending(s, t.to_send, error)) return -1;
    want_write_ = !t.to_send.empty();
    // Counts the caller's bytes, not those of the record. They count as taken even if part of the
    // record still waits in to_send, so the caller must not offer them again.
    return static_cast<ssize_t>(n);
}

// Ends the sending side only; the socket stays open, so what the server still sends can be read
// until Close. It can block for a short time, unlike Read and Write.
void IrcTransport::ShutdownWrite() {
    if (!open()) return;
    const SOCKET s = AsSocket(socket_);
    if (tls_state_ != nullptr && handshaken_) {
        Tls& t = *tls_state_;
        DWORD type = SCHANNEL_SHUTDOWN;
        SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
        SecBufferDesc token_desc{SECBUFFER_VERSION, 1, &token};
        // The control token only tells Schannel that the session is ending. The call to
        // InitializeSecurityContextA after it produces the close notify itself, which is queued
        // behind any record still waiting, to keep the order of the stream.
        if (ApplyControlToken(&t.context, &token_desc) == SEC_E_OK) {
            SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc out_desc{SECBUFFER_VERSION, 1, &out};
            unsigned long attributes = 0;
            InitializeSecurityContextA(&t.credentials, &t.context, nullptr, kContextFlags, 0, 0,
                                       nullptr, 0, &t.context, &out_desc, &attributes, nullptr);
            if (out.pvBuffer != nullptr) {
                t.to_send.append(static_cast<const char*>(out.pvBuffer), out.cbBuffer);
                FreeContextBuffer(out.pvBuffer);
            }
        }
        // What is still encrypted and waiting (the last lines, the close notify) goes out
        // before the end, within a bounded time.
        std::string ignored;
        // At most 100 rounds with a pause of 20 ms, so about 2 seconds, after which a server that
        // reads nothing is given up on. A lost connection ends the loop at once, and its text is
        // dropped because the connection is ending anyway.
        for (int i = 0; i < 100 && !t.to_send.empty(); ++i) {
            if (!SendPending(s, t.to_send, ignored)) break;
            if (!t.to_send.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ::shutdown(s, SD_SEND);
}

// May be called at any time and more than once: without a socket it only resets the state.
// Clearing the flags matters for the next Open, as Advance would otherwise skip the connect or the
// handshake.
void IrcTransport::Close() {
    tls_state_.reset();
    if (open()) ::closesocket(AsSocket(socket_));
    socket_ = static_cast<std::uintptr_t>(INVALID_SOCKET);
    connected_ = handshaken_ = want_write_ = false;
}

// Bytes already decrypted have left the socket, so waiting on it would not report them.
bool IrcTransport::Buffered() const { return tls_state_ != nullptr && !tls_state_->plain.empty(); }

// Waits up to ms milliseconds for the socket or fd. True means only that fd is readable; when the
// socket wakes the wait the result is normally false, and the caller finds out by trying the
// socket. A negative fd means that there is none to watch.
bool IrcTransport::WaitOrRead(bool has_output, int ms, int fd) const {
    // A pipe cannot be waited on with the socket: it is looked at every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (fd >= 0 && DescriptorReadable(fd)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        // With an fd the wait is cut into steps of at most 5 ms: 12 ms left gives steps of 5, 5
        // and about 2, with a look at fd before each. Without one the whole time is a single step.
        const int step = static_cast<int>(fd >= 0 ? std::min<long long>(left, 5) : left);
        // WSAPoll needs a socket, so without a connection the time is slept through, still in
        // steps so that fd is noticed.
        if (!open()) {
            Sleep(static_cast<DWORD>(step));
            continue;
        }
        WSAPOLLFD p{};
        p.fd = AsSocket(socket_);
        // Until the connection is made only writability matters, as that is how a finished connect
        // shows. Later it is asked for only when output waits: an idle socket is nearly always
        // writable and would end every wait at once.
        p.events =
            !connected_
                ? POLLWRNORM
                : static_cast<SHORT>(POLLRDNORM | ((has_output || want_write_) ? POLLWRNORM : 0));
        if (::WSAPoll(&p, 1, step) != 0) return fd >= 0 && DescriptorReadable(fd);
    }
}

}  // namespace client
