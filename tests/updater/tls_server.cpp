/*
 * Runs an HTTPS server inside the test process that answers GET requests from a table of routes.
 * The constructor makes a fresh key and a certificate signed with it, writes that certificate
 * where the test can name it as its authority, then binds a port, starts the listening thread and
 * waits until the server runs. serve() and redirect() fill the table from the test's thread while
 * the handler reads it on the server's own threads, so mutex_ guards both sides. The destructor
 * stops the server first and then joins the thread.
 */
#include "updater/tls_server.h"

#include <chrono>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace zv::test {
namespace {

struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeCert {
  void operator()(X509* c) const { X509_free(c); }
};

void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("certificate extension");
  // X509_add_ext stores a copy, so the extension made here still has to be freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed certificate for 127.0.0.1, valid for a day.
std::unique_ptr<X509, FreeCert> makeCertificate(EVP_PKEY* key) {
  std::unique_ptr<X509, FreeCert> cert(X509_new());
  // The field counts from zero: 2 means X.509 v3, the version that may carry extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  // curl's Schannel backend matches the host against DNS names only, OpenSSL an address
  // against IP names only: the loopback address as both serves either.
  addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:127.0.0.1");
  if (X509_sign(cert.get(), key, EVP_sha256()) == 0) throw std::runtime_error("sign certificate");
  return cert;
}

}  // namespace

TlsServer::TlsServer() {
  // RSA, not ECDSA: Wine's certificate check refuses some valid ECDSA signatures (about one
  // fresh key in 25), which made the Windows suite fail at random.
  std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_RSA_gen(2048));
  if (!key) throw std::runtime_error("test key");
  auto cert = makeCertificate(key.get());

  caFile_ = dir_ / "ca.pem";
  FILE* out = std::fopen(caFile_.c_str(), "w");
  if (!out) throw std::runtime_error("write ca.pem");
  PEM_write_X509(out, cert.get());
  std::fclose(out);

  server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Route route{404, "not found", ""};
    {
      std::lock_guard lock(mutex_);
      // Copied out under the lock, so the response is built without holding it; a path with no
      // route keeps the 404.
      if (auto it = routes_.find(req.path); it != routes_.end()) route = it->second;
    }
    if (!route.location.empty()) {
      res.set_redirect(route.location);
      return;
    }
    res.status = route.status;
    res.set_content(route.body, "application/octet-stream");
  });
  // Binding comes first, on this thread, so the port is known for base_ before the listening
  // thread starts.
  const int port = server_->bind_to_any_port("127.0.0.1");
  base_ = "https://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsServer::~TlsServer() {
  server_->stop();
  thread_.join();
}

void TlsServer::serve(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{200, std::move(body), ""};
}

void TlsServer::redirect(const std::string& path, std::string location) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{302, "", std::move(location)};
}

}  // namespace zv::test
