#pragma once

// The byte stream under an IRC connection: TCP, or TLS over TCP with the server's
// certificate and host name verified: OpenSSL over POSIX sockets (irc_transport.cpp), or
// the system's own TLS over Winsock on Windows (win32_irc_transport.cpp). Non-blocking
// throughout: the caller polls.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#ifndef _WIN32
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
#endif

namespace client {

struct TlsOptions {
    bool enabled = false;
    // Certificates trusted for the server: this file when set, else the system's store.
    std::string ca_file;
    // A client certificate (for SASL EXTERNAL): PEM files of the certificate and its key.
    // On Windows the certificate file alone, PKCS#12 (.pfx/.p12) holding its key, or PEM
    // with the key in client_key (or in the same file).
    std::string client_cert;
    std::string client_key;
};

// Added to a failed TLS start that looks like a plain-text port.
inline constexpr std::string_view kNotTlsHint =
    " (the port may not speak TLS: ircs:// needs a TLS port, irc:// is plain text)";

class IrcTransport {
public:
    enum class Progress { kPending, kReady, kFailed };

    IrcTransport();
    ~IrcTransport();
    IrcTransport(const IrcTransport&) = delete;
    IrcTransport& operator=(const IrcTransport&) = delete;

    // Starts connecting to host:port; false (with the reason in error) when it cannot start.
    bool Open(const std::string& host, std::uint16_t port, const TlsOptions& tls,
              std::string& error);
    // Moves the connection and the TLS handshake on; kFailed sets error.
    Progress Advance(std::string& error);
    // Reads up to size bytes: the count read, 0 when nothing is there now, -1 when the
    // connection has ended (error says why, or is empty for an orderly close).
    ssize_t Read(char* buffer, std::size_t size, std::string& error);
    // Writes up to size bytes: the count written (maybe 0 for now), or -1 with error.
    ssize_t Write(const char* buffer, std::size_t size, std::string& error);
    // Ends the sending side (a TLS close notify, then the TCP half-close).
    void ShutdownWrite();
    void Close();

    bool open() const;
    // Returns whether TCP is connected and the TLS handshake is still going on.
    bool Handshaking() const { return connected_ && tls_ && !handshaken_; }
    // Returns whether bytes already received wait to be read (TLS keeps some in its buffer).
    bool Buffered() const;
    // Waits up to ms milliseconds for the connection to be ready (readable; writable too when
    // there is output, or while connecting) or for descriptor fd (when not negative) to be
    // readable; returns whether fd can be read. Without a connection it waits for fd alone.
    bool WaitOrRead(bool has_output, int ms, int fd) const;

private:
    Progress StartTls(std::string& error);
    Progress Handshake(std::string& error);

    bool connected_ = false;
    bool tls_ = false;
    bool want_write_ = false;  // TLS needs the socket writable to go on
    std::string host_;
    TlsOptions tls_options_;
    bool handshaken_ = false;
#ifdef _WIN32
    Progress FinishHandshake(std::string& error);
    // Returns why the server's certificate (a PCCERT_CONTEXT) is refused, or an empty string.
    std::string CheckCertificate(const void* server_cert) const;

    // A Winsock SOCKET (INVALID_SOCKET when closed) and the state of the TLS session.
    std::uintptr_t socket_ = ~std::uintptr_t{0};
    struct Tls;
    std::unique_ptr<Tls> tls_state_;
#else
    // The poll events to wait for, given whether there is something to write.
    short PollEvents(bool has_output) const;

    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
#endif
};

}  // namespace client
