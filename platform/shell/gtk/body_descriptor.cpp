/*
 * Checks a call body's descriptor, then reads it by mapping it for a callback or copying it into a
 * vector. Neither reader looks at seals or size itself, so the check must pass first, for the same
 * length.
 */
#include "platform/shell/gtk/body_descriptor.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumor::shell {

std::optional<std::string> body_descriptor_fault(int fd, std::uint64_t announced, std::uint64_t limit) {
    if (announced > limit) return std::string("larger than the limit");
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return std::string("no descriptor");
    if (!S_ISREG(st.st_mode)) return std::string("not a memory file");
    // An ordinary disk file passes the mode test above; this call fails on it and turns it away.
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0) return std::string("not a sealable memory file");
    constexpr int needed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if ((seals & needed) != needed) return std::string("not sealed");
    // Sealed first, measured second: the size cannot change after this.
    if (fstat(fd, &st) != 0) return std::string("no descriptor");
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) != announced) return std::string("not the announced size");
    return std::nullopt;
}

bool with_body_bytes(int fd, std::uint64_t length, const std::function<void(std::string_view)>& use) {
    // mmap refuses a zero length, so an empty body goes round it and still counts as read.
    if (length == 0) {
        use(std::string_view());
        return true;
    }
    // Populated at once: one fault per page would cost more than the reading.
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) return false;
    // The view ends with the munmap below: `use` must copy what it keeps.
    use(std::string_view(static_cast<const char*>(mapped), length));
    munmap(mapped, length);
    return true;
}

std::optional<std::vector<std::uint8_t>> read_body_bytes(int fd, std::uint64_t length) {
    std::vector<std::uint8_t> out(length);
    std::size_t done = 0;
    while (done < length) {
        // A read may come up short: with 4 of 10 bytes done, the next asks for 6 at offset 4.
        const ssize_t n = pread(fd, out.data() + done, length - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early; no partial body is returned.
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace lumor::shell
