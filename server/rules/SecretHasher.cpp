/*
 * Turns secrets into hex digests under a key loaded from disk. Opening starts libsodium, makes the
 * key file if there is none, and then reads the key back from that file, even when this process
 * has just made it. The finished object carries the key, so hashing touches no file afterwards.
 */
#include "rules/SecretHasher.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace server {

namespace {

bool readKey(const std::string& path, unsigned char* key, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    // Any group or other permission bit refuses the file: 0640 & 077 leaves 040, while 0600 leaves
    // 0. The mode comes from the open descriptor, so it belongs to the very file that is read
    // below.
    if ((info.st_mode & 077) != 0) {
        ::close(fd);
        error = path + " is readable by other users; make it mode 0600";
        return false;
    }
    const ssize_t n = ::read(fd, key, SecretHasher::kKeyBytes);
    ::close(fd);
    if (n != static_cast<ssize_t>(SecretHasher::kKeyBytes)) {
        error = path + " does not hold a key of " + std::to_string(SecretHasher::kKeyBytes) + " bytes";
        return false;
    }
    return true;
}

// Writes a new key to a private temporary file and links it into place, so two servers starting
// together on a fresh folder end up with the same key and neither sees half a file.
bool makeKey(const std::string& path, std::string& error) {
    unsigned char key[SecretHasher::kKeyBytes];
    randombytes_buf(key, sizeof key);
    // The name sits beside the final one because link() works only within one file system.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    const bool written = ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(key, sizeof key);
    // EEXIST counts as success: another server linked its key first, that key stays, and open()
    // then reads it instead of this one.
    const bool linked = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    if (!linked) {
        error = "cannot write " + path + ": " + std::strerror(errno);
    }
    return linked;
}

}  // namespace

std::optional<SecretHasher> SecretHasher::open(const std::string& dataDir, std::string& error) {
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return std::nullopt;
    }
    const std::string path = dataDir + "/" + kKeyFile;
    if (::access(path.c_str(), F_OK) != 0 && !makeKey(path, error)) {
        return std::nullopt;
    }
    SecretHasher hasher;
    if (!readKey(path, hasher.key_, error)) {
        return std::nullopt;
    }
    return hasher;
}

std::string SecretHasher::hash(std::string_view secret) const {
    unsigned char out[32];
    // The same secret and key give the same digest, so a stored hash can be looked up by equality.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       key_, sizeof key_);
    // 32 bytes become 64 digits plus the terminating zero that sodium_bin2hex writes, 65 in all;
    // the returned string leaves the zero out.
    char hex[sizeof out * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return std::string(hex, sizeof out * 2);
}

bool SecretHasher::sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace server
