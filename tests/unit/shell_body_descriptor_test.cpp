// The checks a body descriptor from the web process passes before anything reads it.
#include "platform/shell/gtk/body_descriptor.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using lumor::shell::body_descriptor_fault;
using lumor::shell::read_body_bytes;
using lumor::shell::with_body_bytes;

// The first three fix the size and the content; F_SEAL_SEAL fixes the set of seals itself.
constexpr unsigned ALL_SEALS = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// A memfd of `size` bytes (0, 1, 2, ...) with `seals` added.
int memfd_of(std::size_t size, unsigned seals) {
    // Without MFD_ALLOW_SEALING a memfd starts with F_SEAL_SEAL set, and adding seals below would
    // fail.
    const int fd = memfd_create("lumor-body-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    // The bytes must be written before the seals go on, because F_SEAL_WRITE refuses later writes.
    EXPECT_EQ(write(fd, bytes.data(), size), static_cast<ssize_t>(size));
    if (seals) {
        EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
    }
    return fd;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

TEST(BodyDescriptor, OnlyAFullySealedMemfdOfTheAnnouncedSizePasses) {
    const std::uint64_t limit = 1 << 20;
    struct Case {
        const char* what;
        std::size_t size;
        unsigned seals;
        std::uint64_t announced;
        std::optional<std::string> fault;
    };
    // Each "can ..." row leaves out exactly one seal, so none of the four can go unchecked. The
    // last row has only 16 real bytes but expects the limit as the fault, so the announced size is
    // held against the limit before it is compared with the real one.
    const Case cases[] = {
        {"sealed", 4096, ALL_SEALS, 4096, std::nullopt},
        {"sealed, empty", 0, ALL_SEALS, 0, std::nullopt},
        {"sealed, at the limit", limit, ALL_SEALS, limit, std::nullopt},
        {"unsealed", 4096, 0, 4096, "not sealed"},
        {"can shrink", 4096, ALL_SEALS & ~F_SEAL_SHRINK, 4096, "not sealed"},
        {"can grow", 4096, ALL_SEALS & ~F_SEAL_GROW, 4096, "not sealed"},
        {"can be written", 4096, ALL_SEALS & ~F_SEAL_WRITE, 4096, "not sealed"},
        {"can take other seals", 4096, ALL_SEALS & ~F_SEAL_SEAL, 4096, "not sealed"},
        {"longer than announced", 4096, ALL_SEALS, 4095, "not the announced size"},
        {"shorter than announced", 4096, ALL_SEALS, 4097, "not the announced size"},
        {"announced over the limit", 16, ALL_SEALS, limit + 1, "larger than the limit"},
    };
    for (const Case& c : cases) {
        Fd fd{memfd_of(c.size, c.seals)};
        EXPECT_EQ(body_descriptor_fault(fd.fd, c.announced, limit), c.fault) << c.what;
    }
}

TEST(BodyDescriptor, WhatIsNoMemfdIsRefused) {
    EXPECT_EQ(body_descriptor_fault(-1, 0, 1024), "no descriptor");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Fd read_end{ends[0]}, write_end{ends[1]};
    // The announced size is 0, so the pipe is refused for what it is and not for its length.
    EXPECT_EQ(body_descriptor_fault(read_end.fd, 0, 1024), "not a memory file");
    // A plain file cannot carry the seals whatever its size.
    char path[] = "/tmp/lumor-body-test-XXXXXX";
    Fd file{mkstemp(path)};
    ASSERT_GE(file.fd, 0);
    // The open descriptor keeps the file usable without its name, so nothing stays behind in /tmp.
    unlink(path);
    ASSERT_EQ(write(file.fd, "abcd", 4), 4);
    EXPECT_NE(body_descriptor_fault(file.fd, 4, 1024), std::nullopt);
}

TEST(BodyDescriptor, ACheckedMemfdReadsAsItsBytes) {
    // mmap refuses a length of 0, so the empty body needs its own path. 300001 bytes span many
    // pages and end in the middle of one.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(300001)}) {
        Fd fd{memfd_of(size, ALL_SEALS)};
        ASSERT_EQ(body_descriptor_fault(fd.fd, size, 1 << 20), std::nullopt);
        std::vector<std::uint8_t> want(size);
        for (std::size_t i = 0; i < size; ++i) want[i] = static_cast<std::uint8_t>(i);
        EXPECT_EQ(read_body_bytes(fd.fd, size), want) << size;
        std::string mapped;
        // assign copies the bytes inside the callback, so the comparison does not depend on how
        // long the view stays valid.
        EXPECT_TRUE(with_body_bytes(fd.fd, size, [&](std::string_view bytes) { mapped.assign(bytes); }));
        EXPECT_EQ(mapped, std::string(want.begin(), want.end())) << size;
    }
}

}  // namespace
