/*
 * Runs the HTTP and HTTPS connections on Boost.Asio and Beast and passes complete requests to an
 * HttpHandler. HttpServer accepts sockets, asks the connection table for a seat and starts a
 * Session, which loops through waiting, head, body, handling and writing until the connection
 * closes. Each step starts one asynchronous operation whose completion starts the next, on a
 * strand of the connection's own, so a session's fields need no lock. The handler may reply from
 * any thread; the reply is posted back to that strand. stop() sets a flag shared by all sessions,
 * closes the idle ones and gives the rest a deadline.
 */
#include "http/HttpServer.h"

// Boost 1.74's asio uses std::exchange without including its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>

#include "api/JsonText.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Without a '?' find returns npos and the whole target is taken. The view points into target, so
// it ends when target changes, is moved or goes.
std::string_view HttpRequest::path() const {
    const std::string_view whole = target;
    return whole.substr(0, whole.find('?'));
}

namespace {

using Clock = std::chrono::steady_clock;
using ErrorCode = beast::error_code;

// The page styles itself inline and loads nothing else; the JSON replies load nothing at all.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";
// The pause before accepting again after a failed accept.
constexpr std::chrono::milliseconds kAcceptRetry{20};
constexpr std::chrono::milliseconds kStopPoll{20};

// Tells bytes that are not valid HTTP from a connection that merely ended. Beast reports both in
// one category, so the two codes for a peer that closed, between messages or in the middle of one,
// are taken out. The size limits belong to this category too: callers must test for them first, or
// a 413 or 431 would become a 400.
bool isParseError(const ErrorCode& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// What every connection shares of its server.
struct Shared {
    HttpHandler& handler;
    // Atomic because stop() may set it from any thread while sessions on several I/O threads read
    // it.
    std::atomic<bool> stopping{false};
};

// One connection, plain or TLS by the type of Stream. Each pending operation holds a shared_ptr to
// the session, as does the reply function given to the handler, so the session lives exactly as
// long as something can still call it back, and its seat in the table goes with it.
template <class Stream>
class Session : public Closable, public std::enable_shared_from_this<Session<Stream>> {
  public:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    Session(Stream stream, Shared& shared, std::unique_ptr<ConnectionTable::Seat> seat, std::string peer)
        : stream_(std::move(stream)),
          shared_(shared),
          seat_(std::move(seat)),
          buffer_(HttpLimits::kMaxBufferBytes) {
        // Set once for the connection: readHead() clears the method and target between requests
        // but leaves the peer.
        asked_.peer = std::move(peer);
    }

    void start() {
        if constexpr (kTls) {
            // A client that connects and never completes the handshake is cut off by this
            // deadline; the idle deadline starts only once the handshake is done.
            lowest().expires_after(HttpLimits::kHandshakeDeadline);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const ErrorCode& ec) {
                                        if (ec) {
                                            return self->close();
                                        }
                                        self->waitForRequest();
                                    });
        } else {
            waitForRequest();
        }
    }

    void closeWhenIdle() override {
        // Comes from another thread or strand, so the phase is read in a job on this session's own
        // strand, where it cannot change meanwhile.
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            // A connection waiting for a request, or still reading its head, has asked nothing
            // yet; one with a body or a reply under way finishes it first.
            if (self->phase_ == Phase::kWaiting || self->phase_ == Phase::kHead) {
                // The pending read completes with an error and its handler closes the connection.
                // A TLS handshake is caught as well, because the phase is still kWaiting then.
                self->lowest().cancel();
            }
        });
    }

  private:
    // Read by closeWhenIdle() alone: kWaiting and kHead may be cut off at a stop, the others are
    // left to finish.
    enum class Phase { kWaiting, kHead, kBody, kHandling, kWriting, kClosing };

    // The TCP layer under any TLS. Deadlines and cancelling belong to it.
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void waitForRequest() {
        phase_ = Phase::kWaiting;
        // Catches a stop that came while the connection was between phases, when closeWhenIdle()
        // had no read to cancel.
        if (shared_.stopping) {
            return close();
        }
        // A client may send its next request before it has the last reply, and those bytes are
        // already here. Reading first could wait for more that never comes.
        if (buffer_.size() > 0) {
            return readHead();
        }
        lowest().expires_after(HttpLimits::kIdleDeadline);
        // A separate first read, so that idle time has its own deadline and the head's deadline
        // and the logged time start with the first bytes. Only the bytes that arrived are
        // committed.
        stream_.async_read_some(buffer_.prepare(HttpLimits::kFirstRead),
                                [self = this->shared_from_this()](const ErrorCode& ec, size_t n) {
                                    if (ec) {
                                        return self->close();
                                    }
                                    self->buffer_.commit(n);
                                    self->readHead();
                                });
    }

    void readHead() {
        phase_ = Phase::kHead;
        started_ = Clock::now();
        // A head that fails to parse is logged from asked_, and without this it would appear under
        // the previous request's method and target.
        asked_.method.clear();
        asked_.target.clear();
        // A Beast parser handles a single message, so each request gets a new one. The buffer
        // stays, as it may hold bytes past the message.
        parser_.emplace();
        parser_->header_limit(HttpLimits::kMaxHeaderBytes);
        // The parser would refuse a declared length over its limit as the head ends, before the
        // target is known: the endpoint's own limit is set, and checked, once it is.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        lowest().expires_after(HttpLimits::kHeadDeadline);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const ErrorCode& ec, size_t) { self->onHead(ec); });
    }

    void onHead(const ErrorCode& ec) {
        // Tested before isParseError(), which would also accept these two.
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            return refuse(431, "request head too large");
        }
        if (isParseError(ec)) {
            return refuse(400, "malformed request");
        }
        if (ec) {
            return close();  // gone, too slow, or stopped before asking
        }
        auto& head = parser_->get();
        // Stored ahead of the checks below, so that a refusal is logged with the method and target
        // it was for.
        asked_.method = std::string(head.method_string());
        asked_.target = std::string(head.target());
        if (static_cast<size_t>(std::distance(head.begin(), head.end())) > HttpLimits::kMaxHeaderCount) {
            return refuse(431, "too many header fields");
        }
        // Framing that two parsers could read two ways is refused, so that a balancer in front
        // and this server always agree where a request ends.
        if (head.count(http::field::transfer_encoding) > 0 &&
            (!parser_->chunked() || head.count(http::field::content_length) > 0)) {
            return refuse(400, "ambiguous or unsupported framing");
        }
        const size_t limit = shared_.handler.bodyLimit(asked_.method, asked_.pathView());
        const auto declared = parser_->content_length();
        // Refuses by the declared length before any body is read. With a limit of 0 a
        // Content-Length of 0 passes and 1 is refused. A chunked body declares nothing, so it is
        // held to the limit set on the parser below, as it arrives.
        if (declared && *declared > limit) {
            return refuse(413, "body too large");
        }
        parser_->body_limit(limit);
        // Without a body the message ends with its head, and there is nothing more to read.
        if (parser_->is_done()) {
            return dispatch();
        }
        // Such a client holds its body back until it is told to go on. The size has been checked
        // by now, so a body too large gets its refusal here instead of an invitation.
        if (beast::iequals(head[http::field::expect], "100-continue")) {
            phase_ = Phase::kBody;
            // A member, not a local: async_write reads the message until its handler runs.
            proceed_.emplace(http::status::continue_, head.version());
            lowest().expires_after(HttpLimits::kWriteDeadline);
            return http::async_write(stream_, *proceed_,
                                     [self = this->shared_from_this()](const ErrorCode& e, size_t) {
                                         if (e) {
                                             return self->close();
                                         }
                                         self->readBody();
                                     });
        }
        readBody();
    }

    void readBody() {
        phase_ = Phase::kBody;
        lowest().expires_after(HttpLimits::kBodyDeadline);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](const ErrorCode& ec, size_t) {
                             // The way a chunked body that outgrows its limit shows itself. As in
                             // onHead(), it has to come before the general parse error.
                             if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
                                 return self->refuse(413, "body too large");
                             }
                             if (isParseError(ec)) {
                                 return self->refuse(400, "malformed body");
                             }
                             if (ec) {
                                 return self->close();
                             }
                             self->dispatch();
                         });
    }

    void dispatch() {
        phase_ = Phase::kHandling;
        // The request may wait in a queue and then take long to work out; no read or write is
        // pending, so no deadline applies until the reply is written.
        lowest().expires_never();
        auto& message = parser_->get();
        // Taken from the message now, since the parser goes before the handler runs; version_ is
        // saved below for the same reason.
        keepAlive_ = message.keep_alive();
        // Copied, because asked_ is needed again by answered() after the write. The body is moved,
        // so it exists once and asked_ never holds it.
        HttpRequest request = asked_;
        request.body = std::move(message.body());
        // Several fields make one list, as if joined by commas: a balancer adds its own field
        // after whatever the client sent, and only its entry, the last, is to be believed.
        const auto forwarded = message.equal_range("X-Forwarded-For");
        for (auto it = forwarded.first; it != forwarded.second; ++it) {
            if (request.hasForwardedFor) {
                request.forwardedFor += ',';
            }
            request.forwardedFor += std::string(it->value());
            request.hasForwardedFor = true;
        }
        version_ = message.version();
        parser_.reset();
        // The handler may call this from a pool thread. Posting to the strand keeps reply() from
        // running beside the session's other handlers, and self keeps the session alive however
        // long the handler takes.
        shared_.handler.handle(std::move(request), [self = this->shared_from_this()](HttpResponse response) {
            asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
                self->reply(std::move(response));
            });
        });
    }

    // Answers without asking the handler. The rest of the request is unread, so the next one could
    // not be found in the stream: the connection ends after this reply, and refusing_ is therefore
    // never set back.
    void refuse(int status, const char* why) {
        refusing_ = true;
        keepAlive_ = false;
        reply(HttpResponse{status, "application/json", jsonError(why), {}});
    }

    void reply(HttpResponse response) {
        phase_ = Phase::kWriting;
        status_ = response.status;
        note_ = std::move(response.logNote);
        // Kept in the session until onWritten(), because async_write works on it the whole time.
        auto& out = response_.emplace();
        // Set before keep_alive(), which writes the Connection field by version: HTTP/1.1 stays
        // open unless told to close, HTTP/1.0 the reverse.
        out.version(version_);
        out.result(static_cast<unsigned>(response.status));
        out.set(http::field::content_type, response.contentType);
        out.set("Content-Security-Policy", kContentSecurityPolicy);
        out.set("X-Content-Type-Options", "nosniff");
        out.set("Referrer-Policy", "no-referrer");
        out.body() = std::move(response.body);
        // A reply written during a stop tells the client to close, so a busy connection ends after
        // its current request.
        out.keep_alive(keepAlive_ && !refusing_ && !shared_.stopping);
        // Derives Content-Length from the body, so the body has to be in place by now.
        out.prepare_payload();
        lowest().expires_after(HttpLimits::kWriteDeadline);
        http::async_write(stream_, out, [self = this->shared_from_this()](const ErrorCode& ec, size_t) {
            self->onWritten(ec);
        });
    }

    void onWritten(const ErrorCode& ec) {
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        // Before the error check, so a reply that could not be delivered is counted and logged
        // too. The time runs from the first bytes of the request to the end of the write.
        shared_.handler.answered(asked_, status_, seconds, note_);
        // Read before the reset, which destroys the response and frees its body.
        const bool again = response_->keep_alive();
        response_.reset();
        if (ec) {
            return close();
        }
        // Must come before the next test: a refusal is not kept alive either and would be closed
        // without draining.
        if (refusing_) {
            return drainAndClose();
        }
        if (!again) {
            return close();
        }
        // A malformed next head is refused before its version is known. After an HTTP/1.0 request
        // the old value, 10, would otherwise be used for that reply.
        version_ = 11;
        waitForRequest();
    }

    // The client may still be sending what was refused: closing now would reset the connection
    // and could destroy the reply before the client reads it, so its rest is read and dropped
    // for a while first.
    void drainAndClose() {
        phase_ = Phase::kClosing;
        ErrorCode ignored;
        // Ends the sending side, so the client sees that the reply is complete, while this side
        // can still read.
        lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Set once for the whole drain and not renewed by each read, so a client that trickles
        // bytes cannot stretch it.
        lowest().expires_after(HttpLimits::kDrainDeadline);
        scratch_ = std::make_unique<char[]>(kScratchBytes);
        drain();
    }

    void drain() {
        // Reads below any TLS, as the bytes are thrown away undeciphered.
        lowest().async_read_some(asio::buffer(scratch_.get(), kScratchBytes),
                                 [self = this->shared_from_this()](const ErrorCode& ec, size_t n) {
                                     self->drained_ += n;
                                     // With 4096 bytes a read, 64 full reads come to exactly
                                     // 262144 and go on; the next one passes the limit and closes.
                                     if (ec || self->drained_ > HttpLimits::kDrainBytes) {
                                         return self->close();
                                     }
                                     self->drain();
                                 });
    }

    // Closing ends any pending operation with an error; when the last handler has let go, the
    // session is destroyed and its seat with it.
    void close() {
        phase_ = Phase::kClosing;
        ErrorCode ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    static constexpr size_t kScratchBytes = 4096;

    struct Asked : HttpRequest {
        std::string_view pathView() const { return path(); }
    };

    Stream stream_;
    Shared& shared_;
    // Held for the life of the session, so the connection counts as open until the session is
    // gone.
    std::unique_ptr<ConnectionTable::Seat> seat_;
    // Outlives each request, since it may already hold the start of the next.
    beast::flat_buffer buffer_;
    // Empty from dispatch() until the next head.
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::empty_body>> proceed_;
    std::optional<http::response<http::string_body>> response_;
    Asked asked_;
    Phase phase_ = Phase::kWaiting;
    Clock::time_point started_ = Clock::now();
    unsigned version_ = 11;
    bool keepAlive_ = true;
    bool refusing_ = false;
    int status_ = 0;
    std::string note_;
    std::unique_ptr<char[]> scratch_;
    size_t drained_ = 0;
};

}  // namespace

// The Asio side of the server, which the header need not know about.
struct HttpServer::Impl {
    explicit Impl(HttpHandler& handler) : shared{handler} {}

    // Declared first, so that it goes last: the connections it still holds go with it.
    asio::io_context io;
    Shared shared;
    tcp::acceptor acceptor{io};
    // Set by bind() when TLS is configured; serve() picks the kind of session by it.
    std::optional<asio::ssl::context> tls;
    asio::steady_timer retry{io};
    asio::steady_timer deadline{io};
    asio::steady_timer poll{io};

    // Once the last connection has gone there is nothing left to wait for.
    void watchStop(ConnectionTable& table) {
        // Runs again every 20 ms, so at most about 500 times within the stop deadline of 10 s.
        // Cancelling the deadline removes the last pending work, and run() then returns on its
        // own.
        if (table.open() == 0) {
            deadline.cancel();
            return;
        }
        poll.expires_after(kStopPoll);
        poll.async_wait([this, &table](const ErrorCode& ec) {
            if (!ec) {
                watchStop(table);
            }
        });
    }
};

// The table is built from settings_, not from the parameter, which has been moved from by then;
// settings_ has to be initialised first.
HttpServer::HttpServer(HttpSettings settings, HttpHandler& handler)
    : settings_(std::move(settings)),
      handler_(handler),
      connections_(settings_.maxConnections, settings_.maxPerAddress, settings_.uncappedAddresses),
      impl_(std::make_unique<Impl>(handler)) {}

// Defined here, where Impl is complete, as destroying it requires.
HttpServer::~HttpServer() = default;

// Every failure comes as an exception and becomes the error text. The certificate and key are
// loaded first, so a bad file fails before a port is opened.
bool HttpServer::bind(std::string& error) {
    try {
        if (tls()) {
            auto& context = impl_->tls.emplace(asio::ssl::context::tls_server);
            // Leaves TLS 1.2 and newer.
            context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                                asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                                asio::ssl::context::no_tlsv1_1);
            context.use_certificate_chain_file(settings_.tlsCert);
            context.use_private_key_file(settings_.tlsKey, asio::ssl::context::pem);
        }
        // Takes a literal address; a host name throws and ends in the error below.
        const tcp::endpoint where(asio::ip::make_address(settings_.host),
                                  static_cast<uint16_t>(settings_.port));
        auto& acceptor = impl_->acceptor;
        acceptor.open(where.protocol());
        // Lets a restarted server take its port again while connections of the previous run are
        // still in TIME_WAIT.
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(where);
        acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const std::exception& e) {
        error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " + e.what();
        return false;
    }
    return true;
}

// Asks the socket rather than the settings, which matters when the configured port is 0. It is 0
// as long as nothing is bound.
int HttpServer::port() const {
    ErrorCode ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

namespace {

template <class Stream, class... Args>
void startSession(ConnectionTable::Seat& seat, Args&&... args) {
    auto session = std::make_shared<Session<Stream>>(std::forward<Args>(args)...);
    // The table learns of the session before it starts, so that a stop can reach it from its first
    // operation on.
    seat.occupy(session);
    session->start();
}

}  // namespace

void HttpServer::serve() {
    Impl& impl = *impl_;
    // Each accept starts the next one through this function. The handlers refer to it and to other
    // locals here, which works because serve() does not return before every thread has left run().
    std::function<void()> accept = [&] {
        // The socket is given a strand of its own, on which all later handlers of that connection
        // run, whichever thread picks them up.
        impl.acceptor.async_accept(asio::make_strand(impl.io), [&](const ErrorCode& ec, tcp::socket socket) {
            // Before the error check: stop() closes the acceptor, which also ends the accept with
            // an error, and retrying that would keep the server from ever finishing.
            if (!impl.acceptor.is_open()) {
                return;
            }
            if (ec) {
                // Out of descriptors or memory for a moment: try again shortly, not in a spin.
                impl.retry.expires_after(kAcceptRetry);
                impl.retry.async_wait([&](const ErrorCode& e) {
                    // stop() cancels the timer, and then no new accept begins.
                    if (!e) {
                        accept();
                    }
                });
                return;
            }
            ErrorCode peerError;
            const auto peer = socket.remote_endpoint(peerError);
            // The client may have gone already, leaving no address to count; then there is no seat
            // and the socket is just closed.
            auto seat = peerError ? nullptr : connections_.admit(peer.address().to_string());
            if (!seat || impl.shared.stopping) {
                socket.close(peerError);
            } else {
                socket.set_option(tcp::no_delay(true), peerError);
                // Taken before seat is moved into the session. The object it points to stays where
                // it is, so the reference remains good.
                ConnectionTable::Seat& held = *seat;
                if (impl.tls) {
                    using TlsStream = beast::ssl_stream<beast::tcp_stream>;
                    startSession<TlsStream>(held, TlsStream(beast::tcp_stream(std::move(socket)), *impl.tls),
                                            impl.shared, std::move(seat), peer.address().to_string());
                } else {
                    startSession<beast::tcp_stream>(held, beast::tcp_stream(std::move(socket)), impl.shared,
                                                    std::move(seat), peer.address().to_string());
                }
            }
            accept();
        });
    };
    accept();
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread runs the loop too: 4 I/O threads mean 3 started here.
    for (int i = 1; i < settings_.ioThreads; ++i) {
        threads.emplace_back([&] { impl.io.run(); });
    }
    // Returns when no work is pending any more, or when the stop deadline calls io.stop().
    impl.io.run();
    for (auto& thread : threads) {
        thread.join();
    }
}

void HttpServer::stop() {
    // A second call finds the flag set and does nothing, so the deadline is not started over.
    if (impl_->shared.stopping.exchange(true)) {
        return;
    }
    // Posted, so that it also works before serve(): the job waits in the queue until run() begins.
    asio::post(impl_->io, [this] {
        Impl& impl = *impl_;
        ErrorCode ignored;
        impl.acceptor.close(ignored);
        impl.retry.cancel();
        connections_.closeAllWhenIdle();
        impl.deadline.expires_after(HttpLimits::kStopDeadline);
        impl.deadline.async_wait([this](const ErrorCode& ec) {
            if (!ec) {
                // Time is up: run() returns in every thread, and what the remaining connections
                // were waiting for is not called any more.
                impl_->io.stop();
            }
        });
        // Last, because with no connection open it cancels the deadline at once. Were the deadline
        // set afterwards, an idle server would take the full 10 s to stop.
        impl.watchStop(connections_);
    });
}

}  // namespace server
