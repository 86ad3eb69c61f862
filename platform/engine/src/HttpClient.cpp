#include "engine/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/HttpRequest.h"
#include "engine/HttpResponse.h"

namespace engine {

namespace {

constexpr unsigned kOwnerOnly = 0600;
constexpr const char* kCookieFileHeader = "# Netscape HTTP Cookie File\n";
// How long the worker sleeps when nothing happens; new requests and shutdown wake it at once.
constexpr int kIdlePollMs = 1000;
// A wait for replies never outlasts the longest time-out by more than this.
constexpr int kWaitMarginMs = 5000;

// What the worker needs of a request, copied on the main thread so that the worker never
// touches the reference-counted request itself.
struct Job {
    uint64_t seq = 0;
    std::string url;
    bool post = false;
    std::string body;
    std::string cookieFile;
    int connectMs = 0;
    int totalMs = 0;
};

struct Done {
    uint64_t seq = 0;
    bool succeeded = false;
    long code = 0;
    std::string body;
    std::string error;
};

struct Transfer {
    Job job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string received;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->received.size() + bytes > HttpClient::kMaxResponseBytes) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    transfer->received.append(data, bytes);
    return bytes;
}

std::string urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string result(text);
    curl_free(text);
    return result;
}

bool isLoopbackHost(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (host == "localhost") {
        return true;
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr v6{};
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1 &&
               std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    }
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

std::string secondsText(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms % 1000 == 0 ? "%.0f s" : "%.1f s", ms / 1000.0);
    return text;
}

// Why a transfer failed, its kind first: what a player or a log reader needs to act on.
std::string failureText(const Transfer& transfer, CURLcode result) {
    const std::string detail = transfer.error[0] != '\0' ? transfer.error : curl_easy_strerror(result);
    if (transfer.tooLarge) {
        return "the reply is larger than the limit of " +
               std::to_string(HttpClient::kMaxResponseBytes >> 20) + " MiB";
    }
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
            return "timed out after " + secondsText(transfer.job.totalMs) + " (" + detail + ")";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return "the server cannot be reached (" + detail + ")";
        default:
            return detail;
    }
}

}  // namespace

struct HttpClient::Impl {
    // Main thread only.
    std::map<uint64_t, RefPtr<HttpRequest>> sent;  // held until delivered or dropped
    uint64_t nextSeq = 1;
    std::string cookieFile;
    std::vector<std::string> plainHttpPrefixes;
    int connectMs = kConnectTimeoutMs;
    int totalMs = kTotalTimeoutMs;
    bool delivering = false;

    // Shared with the worker, under the mutex.
    mutable std::mutex mutex;
    std::condition_variable doneChanged;
    std::deque<Job> inbox;
    std::vector<Done> outbox;
    bool stopping = false;

    std::thread worker;
    CURLM* multi = nullptr;  // made and destroyed on the main thread while the worker is not running

    std::string refusalOf(const std::string& address) const;
    void startWorker();
    void stopWorker();
    void finished(Done done);

    // Worker thread only.
    void run();
    void start(Job job, CURLSH* share, std::string& loadedCookies,
               std::map<CURL*, std::unique_ptr<Transfer>>& active);
    void finish(Transfer& transfer, CURLcode result, std::string& savedCookies);
    static void saveCookies(CURL* easy, const std::string& file, std::string& saved);
};

void HttpClient::initialize() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClient* HttpClient::getInstance() {
    initialize();
    static HttpClient client;
    return &client;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
    // At exit the worker is stopped, but requests still held are left alone: releasing them
    // would run game code after the engine has gone. The program calls shutdown() before that.
    impl_->stopWorker();
}

void HttpClient::enableCookies(const std::string& cookieFile) {
    const std::string file =
        cookieFile.empty() ? FileUtils::instance().writablePath() + kDefaultCookieFile : cookieFile;
    if (file != impl_->cookieFile) {
        // A run killed while writing the cookies left their temporary copy, session cookie and all.
        FileUtils::removeStaleTemporaries(file);
        impl_->cookieFile = file;
    }
}

std::string HttpClient::getCookieFilename() const {
    return impl_->cookieFile;
}

void HttpClient::allowPlainHttp(const std::string& urlPrefix) {
    if (urlPrefix.empty()) {
        return;
    }
    // Only whole host names count: "http://a.example" must not open "http://a.example.evil/".
    std::string prefix = urlPrefix;
    const size_t hostStart = prefix.find("://");
    if (hostStart == std::string::npos || prefix.find('/', hostStart + 3) == std::string::npos) {
        prefix += '/';
    }
    impl_->plainHttpPrefixes.push_back(std::move(prefix));
}

void HttpClient::setTimeouts(int connectMs, int totalMs) {
    impl_->connectMs = std::max(1, connectMs);
    impl_->totalMs = std::max(1, totalMs);
}

std::string HttpClient::Impl::refusalOf(const std::string& address) const {
    CURLU* url = curl_url();
    if (url == nullptr) {
        return "out of memory";
    }
    std::string refusal;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        refusal = "not a web address: " + address;
    } else {
        const std::string scheme = urlPart(url, CURLUPART_SCHEME);
        const std::string host = urlPart(url, CURLUPART_HOST);
        if (scheme == "http") {
            const bool allowed = std::any_of(plainHttpPrefixes.begin(), plainHttpPrefixes.end(),
                                             [&](const std::string& p) { return address.starts_with(p); });
            if (!isLoopbackHost(host) && !allowed) {
                refusal = "plain http is refused for " + host + " (use https)";
            }
        } else if (scheme != "https") {
            refusal = "only http and https addresses are fetched: " + address;
        }
    }
    curl_url_cleanup(url);
    return refusal;
}

void HttpClient::send(HttpRequest* request) {
    if (request == nullptr) {
        return;
    }
    Impl& d = *impl_;
    Job job;
    job.seq = d.nextSeq++;
    job.url = request->getUrl();
    job.post = request->getRequestType() == HttpRequest::Type::Post;
    if (job.post) {
        job.body = request->getRequestData();
    }
    job.cookieFile = d.cookieFile;
    job.connectMs = d.connectMs;
    job.totalMs = d.totalMs;
    d.sent.emplace(job.seq, request);

    if (const std::string refusal = d.refusalOf(job.url); !refusal.empty()) {
        d.finished(Done{job.seq, false, 0, {}, refusal});
        return;
    }
    d.startWorker();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.inbox.push_back(std::move(job));
    }
    curl_multi_wakeup(d.multi);
}

void HttpClient::Impl::finished(Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        outbox.push_back(std::move(done));
    }
    doneChanged.notify_all();
}

std::size_t HttpClient::deliverResponses(bool waitForSent) {
    Impl& d = *impl_;
    if (d.delivering) {
        return 0;
    }
    std::vector<Done> ready;
    {
        std::unique_lock<std::mutex> lock(d.mutex);
        if (waitForSent && !d.sent.empty()) {
            // Everything sent so far is in d.sent; it is all in the outbox once each has ended.
            const size_t expected = d.sent.size();
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(d.totalMs + d.connectMs + kWaitMarginMs);
            d.doneChanged.wait_until(lock, deadline, [&] { return d.outbox.size() >= expected; });
        }
        ready.swap(d.outbox);
    }
    std::sort(ready.begin(), ready.end(), [](const Done& a, const Done& b) { return a.seq < b.seq; });

    d.delivering = true;
    std::size_t handled = 0;
    for (Done& done : ready) {
        // A callback may have shut the client down, which dropped the requests still waiting.
        const auto it = d.sent.find(done.seq);
        if (it == d.sent.end()) {
            continue;
        }
        const RefPtr<HttpRequest> request = std::move(it->second);
        d.sent.erase(it);
        const RefPtr<HttpResponse> response = adopt(new HttpResponse(request));
        response->setSucceed(done.succeeded);
        response->setResponseCode(done.code);
        response->setResponseData(std::move(done.body));
        response->setErrorBuffer(std::move(done.error));
        request->deliver(this, response);
        ++handled;
    }
    d.delivering = false;
    return handled;
}

std::size_t HttpClient::pendingCount() const {
    return impl_->sent.size();
}

void HttpClient::shutdown() {
    Impl& d = *impl_;
    d.stopWorker();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.inbox.clear();
        d.outbox.clear();
    }
    // Let go of them outside the map: a request's callback may hold what calls back in here.
    std::map<uint64_t, RefPtr<HttpRequest>> dropped;
    dropped.swap(d.sent);
    dropped.clear();
}

void HttpClient::Impl::startWorker() {
    if (worker.joinable()) {
        return;
    }
    multi = curl_multi_init();
    stopping = false;
    worker = std::thread([this] { run(); });
}

void HttpClient::Impl::stopWorker() {
    if (!worker.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    curl_multi_wakeup(multi);
    worker.join();
    curl_multi_cleanup(multi);
    multi = nullptr;
    stopping = false;
}

// ---- the worker ----

void HttpClient::Impl::run() {
    // Cookies are shared by all transfers; only this thread uses the share, so it needs no locks.
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    std::string loadedCookies;  // the file whose cookies the share holds
    std::string savedCookies;   // what was last written there
    std::map<CURL*, std::unique_ptr<Transfer>> active;

    for (;;) {
        std::deque<Job> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                break;
            }
            fresh.swap(inbox);
        }
        for (Job& job : fresh) {
            if (job.cookieFile != loadedCookies) {
                savedCookies.clear();
            }
            start(std::move(job), share, loadedCookies, active);
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            const auto it = active.find(message->easy_handle);
            if (it == active.end()) {
                continue;
            }
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            active.erase(it);
            finish(*transfer, message->data.result, savedCookies);
        }
        curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
    }

    for (auto& [easy, transfer] : active) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer->headers);
    }
    curl_share_cleanup(share);
}

void HttpClient::Impl::start(Job job, CURLSH* share, std::string& loadedCookies,
                             std::map<CURL*, std::unique_ptr<Transfer>>& active) {
    auto transfer = std::make_unique<Transfer>();
    transfer->job = std::move(job);
    const Job& j = transfer->job;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        finished(Done{j.seq, false, 0, {}, "cannot start a transfer"});
        return;
    }
    transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, j.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(j.connectMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(j.totalMs));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    if (j.post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, j.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(j.body.size()));
        // The body goes as it is: libcurl would otherwise label it as a form and hold it back
        // for a "100 Continue".
        transfer->headers = curl_slist_append(transfer->headers, "Content-Type:");
        transfer->headers = curl_slist_append(transfer->headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (!j.cookieFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        if (j.cookieFile != loadedCookies) {
            // Another file: its cookies replace those of the last one.
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, j.cookieFile.c_str());
            loadedCookies = j.cookieFile;
        } else {
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, no file to read
        }
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_slist_free_all(transfer->headers);
        curl_easy_cleanup(easy);
        finished(Done{j.seq, false, 0, {}, "cannot start a transfer"});
        return;
    }
    active.emplace(easy, std::move(transfer));
}

void HttpClient::Impl::finish(Transfer& transfer, CURLcode result, std::string& savedCookies) {
    Done done;
    done.seq = transfer.job.seq;
    done.succeeded = result == CURLE_OK;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &done.code);
    if (done.succeeded) {
        done.body = std::move(transfer.received);
    } else {
        done.error = failureText(transfer, result);
    }
    if (!transfer.job.cookieFile.empty()) {
        saveCookies(transfer.easy, transfer.job.cookieFile, savedCookies);
    }
    curl_multi_remove_handle(multi, transfer.easy);
    curl_easy_cleanup(transfer.easy);
    curl_slist_free_all(transfer.headers);
    finished(std::move(done));
}

void HttpClient::Impl::saveCookies(CURL* easy, const std::string& file, std::string& saved) {
    // Written by us rather than by libcurl's jar, so the file is replaced atomically and is
    // never readable by others, even for a moment: cookies can be session tokens.
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) {
        return;
    }
    if (cookies == nullptr && saved.empty()) {
        return;  // no cookie yet: no file either
    }
    std::string text = kCookieFileHeader;
    for (curl_slist* c = cookies; c != nullptr; c = c->next) {
        text += c->data;
        text += '\n';
    }
    curl_slist_free_all(cookies);
    if (text == saved) {
        return;
    }
    if (FileUtils::instance().writeFileAtomically(file, text, kOwnerOnly)) {
        saved = std::move(text);
    }
}

}  // namespace engine
